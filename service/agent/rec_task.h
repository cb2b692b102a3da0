// One queued recognition task, and the rules for which files are songs.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace zv {

// A flat record, zero-filled before use. Every text is copied with a bound:
// a path that does not fit is refused by the caller, other texts are cut.
struct RecTaskData {
  char path[260];      // empty for a "Show" command
  char command[10];    // "Recognise", "Show", ...; empty for synchronous tasks; "NULL" marks a placeholder
  char title[256];     // given by a synchronous request, else empty
  char artist[256];
  char album[256];
  char source[1022];   // source tag
  char reserved[2];
};
static_assert(sizeof(RecTaskData) == 2062);

inline constexpr char kPlaceholderCommand[] = "NULL";
inline constexpr char kShowCommand[] = "Show";

// The result a synchronous caller waits for; shared between the caller and
// the task that carries it through the queue and the engine.
struct SyncWaiter;

struct QueuedTask {
  RecTaskData data{};
  std::shared_ptr<SyncWaiter> waiter;  // set for synchronous requests only
};

// A task for `path` (must fit the path field, else false) with the command
// and source cut to their fields.
bool MakeTask(std::string_view path, std::string_view command, std::string_view source,
              RecTaskData* task);

bool IsPlaceholder(const RecTaskData& task);
// The command starts with "Show" in any case.
bool IsShowCommand(std::string_view command);

// A song file: the (at most) three characters after the last '.' of its
// name, in lower case, are "mp3" or "wma"; a name without '.' is tested on
// its first three characters. Only the part after the last separator counts.
bool IsAcceptedFile(std::string_view path);

}  // namespace zv
