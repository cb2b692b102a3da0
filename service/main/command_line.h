// How the service reads its command line: only the text after the last
// space counts.
#pragma once

#include <string>
#include <string_view>

namespace zv {

enum class StartKind { kRegister, kUnregister, kAutoRun, kCom, kUser };

// The text after the last space of `command_line` (all of it without a space).
std::string ServiceArgs(std::string_view command_line);
// "/RegServer" or "-regserver" and the like: the switch `name` after '/' or
// '-', in any case.
bool IsSwitch(std::string_view args, std::string_view name);
StartKind ClassifyStart(std::string_view args);

}  // namespace zv
