/*
 * Turns a BeginRecognize parameter into task records. Source and command are cut at the first two
 * '>'. A Show command becomes one task with no path. Otherwise a count and '|'-terminated items
 * follow, where each item is either a file, kept if its name passes the song rule, or a folder
 * walked for such files. Collection stops once the list grows past the limit.
 */
#include "service/agent/request_parser.h"

#include <cstdlib>

#include "platform/dir_walk.h"
#include "platform/log.h"
#include "platform/text.h"

namespace zv {
namespace {

void ParamError(std::string_view param) {
  AgentLog().Log(kLogError, "BeginRecognize Parameter Error! Param is %s.", std::string(param).c_str());
}

// Appends a task for `path`; false when the path does not fit a task.
bool AddTask(std::string_view path, std::string_view command, std::string_view source,
             std::vector<RecTaskData>* tasks) {
  RecTaskData task;
  if (!MakeTask(path, command, source, &task)) {
    AgentLog().Log(kLogError, "Path Too Long, Skipped! Path is %s.", std::string(path).c_str());
    return false;
  }
  tasks->push_back(task);
  return true;
}

}  // namespace

bool ScanFolder(const std::string& folder, std::string_view command, std::string_view source,
                std::size_t limit, std::vector<RecTaskData>* tasks) {
  // `within` turns false only when this walk pushes the list past the limit. Tasks already held
  // from earlier items count toward that limit.
  bool within = true;
  bool listed = WalkFiles(folder, [&](const std::string& dir, const char* name) {
    if (!IsAcceptedFile(name)) return WalkStep::kContinue;
    std::string path;
    path.reserve(dir.size() + 1 + std::char_traits<char>::length(name));
    path.append(dir).append("/").append(name);
    // A path refused by AddTask is logged there and does not stop the walk.
    AddTask(path, command, source, tasks);
    // Stops at limit + 1 tasks: with a limit of 50, the 51st file ends the walk.
    if (tasks->size() > limit) {
      within = false;
      return WalkStep::kStop;
    }
    return WalkStep::kContinue;
  });
  if (!listed) AgentLog().Log(kLogError, "FindFirstFile * Error!");
  return within;
}

ParsedRequest ParseRecognizeParam(std::string_view param, std::size_t limit) {
  ParsedRequest r;
  auto first = param.find('>');
  // The comma expression logs the error and returns the partly filled result in one statement.
  if (first == std::string_view::npos) return ParamError(param), r;
  r.source = param.substr(0, first);
  auto second = param.find('>', first + 1);
  if (second == std::string_view::npos) return ParamError(param), r;
  r.command = param.substr(first + 1, second - first - 1);

  if (IsShowCommand(r.command)) {
    RecTaskData task;
    // A Show task has an empty path, which always fits. Anything after the second '>' is ignored.
    MakeTask("", r.command, r.source, &task);
    r.tasks.push_back(task);
    return r;
  }

  std::string_view rest = param.substr(second + 1);
  auto bar = rest.find('|');
  if (bar == std::string_view::npos) return ParamError(param), r;
  // atoi gives 0 for a non-number, so no items are read then. A count larger than the items
  // present ends at the first missing '|'.
  int count = std::atoi(std::string(rest.substr(0, bar)).c_str());
  rest = rest.substr(bar + 1);
  for (int i = 0; i < count; ++i) {
    bar = rest.find('|');
    if (bar == std::string_view::npos) {
      ParamError(param);
      break;
    }
    std::string item(rest.substr(0, bar));
    rest = rest.substr(bar + 1);
    // Items that are neither a file nor a directory, including missing paths, are skipped without
    // a log line.
    switch (GetPathKind(item)) {
      case PathKind::kDirectory:
        if (!ScanFolder(item, r.command, r.source, limit, &r.tasks)) r.over_limit = true;
        break;
      case PathKind::kFile:
        // A file that fails the suffix test still reaches the limit check, but it adds nothing.
        if (IsAcceptedFile(item)) AddTask(item, r.command, r.source, &r.tasks);
        if (r.tasks.size() > limit) r.over_limit = true;
        break;
      default:
        break;
    }
    if (r.over_limit) break;
  }
  return r;
}

}  // namespace zv
