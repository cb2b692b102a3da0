// Paths of the installation. Paths are joined with '/'; a path coming from a
// design that writes '\' is accepted with either separator.
#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace zv {

// The home directory from the registry value MINI_HOME_PATH (at most 260
// bytes) of HKEY_LOCAL_MACHINE\SOFTWARE\ZORVAN; the empty text when the key
// or the value is missing.
std::string HomeDirectory();

// a + '/' + b, without doubling a separator; backslashes in b become '/'.
// An empty a gives "/" + b, as appending to an empty home does.
std::string JoinPath(std::string_view a, std::string_view b);

// Splits at the last '\' or '/': {directory, name}. No separator: {"", path}.
std::pair<std::string, std::string> SplitLastSeparator(std::string_view path);

// `path` itself when it exists; otherwise each missing component is looked
// up without regard to ASCII case ("data/TagInfo.dat" finds
// "Data/taginfo.dat"). When nothing matches, `path` with '/' separators.
std::string ResolvePath(std::string_view path);

// ResolvePath(JoinPath(HomeDirectory(), relative)).
std::string HomePath(std::string_view relative);

// Directory of the running executable (no trailing '/').
std::string ExecutableDirectory();

}  // namespace zv
