#include "service/main/command_line.h"

#include "platform/text.h"

namespace zv {

std::string ServiceArgs(std::string_view command_line) {
  auto space = command_line.rfind(' ');
  return std::string(space == std::string_view::npos ? command_line : command_line.substr(space + 1));
}

bool IsSwitch(std::string_view args, std::string_view name) {
  return args.size() == name.size() + 1 && (args[0] == '/' || args[0] == '-') &&
         EqualsIgnoreCase(args.substr(1), name);
}

StartKind ClassifyStart(std::string_view args) {
  if (IsSwitch(args, "RegServer")) return StartKind::kRegister;
  if (IsSwitch(args, "UnregServer")) return StartKind::kUnregister;
  // Substring tests, as the shortcut and the bus write them: "autoplay"
  // counts as auto-run, "-Embedding" as a bus start.
  if (args.find("auto") != std::string_view::npos) return StartKind::kAutoRun;
  if (args.find("bedding") != std::string_view::npos) return StartKind::kCom;
  return StartKind::kUser;
}

}  // namespace zv
