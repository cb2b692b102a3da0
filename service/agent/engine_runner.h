// Hand-off of one batch to the recognition engine ruvaZadezo: the engine is
// started on the task file, waited for with a limit that grows with the
// batch, and stopped (the batch rewritten as timed out) when too slow.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "service/agent/rec_task.h"

namespace zv {

// Used when zvc.img names no recognition server.
inline constexpr char kDefaultRecognitionServer[] = "http://127.0.0.1:8765";

// 20 s per task, or `retry_time` seconds per task when it holds a number
// from 1 to 600 (read as atoi reads it).
std::chrono::milliseconds EngineTimeLimit(int tasks, std::optional<std::string_view> retry_time);

// The directory holding the engine: $ZORVAN_ENGINE_DIR when set, else the
// directory of the running executable.
std::string EngineDirectory();

// The engine's argv: the program, the task file, the server address and
// conf.ini, each a word of its own (no shell, no quoting).
std::vector<std::string> EngineArguments(const std::string& engine_dir, const std::string& task_file,
                                         const std::string& server, const std::string& conf_ini);

// Runs the engine on the task file already written for `batch` and waits
// for it. False when it could not be started. On a time-out the engine is
// killed and the batch rewritten with mode 5.
bool RunEngine(const std::vector<QueuedTask>& batch);

// Kills the running engine, if any, with exit code 1; the waiting RunEngine
// then returns as if the engine had ended.
void TerminateEngine();

}  // namespace zv
