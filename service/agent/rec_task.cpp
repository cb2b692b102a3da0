/*
 * Builds fixed-size task records from strings and classifies them: placeholder records, Show
 * commands, and file names with a song suffix.
 */
#include "service/agent/rec_task.h"

#include <cstring>

#include "platform/text.h"

namespace zv {

bool MakeTask(std::string_view path, std::string_view command, std::string_view source,
              RecTaskData* task) {
  // Zero-filling first leaves every field terminated and leaves title, artist and album empty.
  std::memset(task, 0, sizeof *task);
  // A path that does not fit is refused rather than cut; command and source are only cut.
  if (!CopyWholeToField(task->path, path)) return false;
  // Leave room for a terminator: task texts are always terminated.
  CopyToField(task->command, sizeof task->command - 1, command);
  CopyToField(task->source, sizeof task->source - 1, source);
  return true;
}

bool IsPlaceholder(const RecTaskData& task) {
  return FieldView(task.command) == kPlaceholderCommand;
}

bool IsShowCommand(std::string_view command) { return StartsWithIgnoreCase(command, kShowCommand); }

bool IsAcceptedFile(std::string_view path) {
  auto slash = path.find_last_of("/\\");
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  auto dot = name.rfind('.');
  std::string_view suffix = dot == std::string_view::npos ? name : name.substr(dot + 1);
  // Only the first three letters count: "song.mp3x" passes, while "song." has an empty suffix and
  // fails.
  suffix = suffix.substr(0, 3);
  std::string lower = AsciiLower(suffix);
  return lower == "mp3" || lower == "wma";
}

}  // namespace zv
