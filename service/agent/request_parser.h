// The BeginRecognize parameter: source ">" command ">" count "|" item "|" ...
// Items are files or folders; folders are scanned for song files.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "service/agent/rec_task.h"

namespace zv {

struct ParsedRequest {
  std::string source;
  std::string command;
  std::vector<RecTaskData> tasks;
  // More than the limit was found; the scan stopped there, so `tasks` holds
  // limit + 1 entries.
  bool over_limit = false;
};

// Expands `param` into tasks. Stops as soon as more than `limit` tasks are
// found. A malformed parameter is logged and keeps the tasks found before
// the fault. Missing items and other kinds of files are skipped silently;
// a path too long for a task is skipped with a log line.
ParsedRequest ParseRecognizeParam(std::string_view param, std::size_t limit);

// Adds the song files below `folder` to `tasks` until more than `limit` are
// held. False when the walk was stopped by the limit.
bool ScanFolder(const std::string& folder, std::string_view command, std::string_view source,
                std::size_t limit, std::vector<RecTaskData>* tasks);

}  // namespace zv
