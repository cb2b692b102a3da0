// The braced text form of GUIDs: {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/guids.h"

namespace zv {

// Upper-case braced form.
std::string GuidToString(const GUID& g);
// Accepts the braced form in either case; nullopt for anything else.
std::optional<GUID> GuidFromString(std::string_view text);

}  // namespace zv
