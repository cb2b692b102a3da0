// The task file <home>/Data/taginfo.dat exchanged with the engine: a signed
// 32-bit little-endian count and that many RecoTagInfo records, nothing else.
// Every whole read or write holds one process-wide lock.
#pragma once

#include <string>
#include <vector>

#include "common/records.h"
#include "service/agent/rec_task.h"

namespace zv {

// Modes written into bSuccess for the engine.
inline constexpr int kModeUserBatch = 8;      // user and partner queues
inline constexpr int kModeDownloadBatch = 0;  // download queue
inline constexpr int kModeTimedOut = 5;       // rewritten after a time-out

std::string TaskFilePath();

// Writes `count` records (the file is created or truncated). False, with a
// log line, when the file cannot be written.
bool WriteTaskRecords(const RecoTagInfo* infos, int count);

// Reads the file into a new CoTaskMemAlloc array (freed by the caller; null
// with a count of 0). A count larger than the file can hold is cut to the
// records present (the last one may be partial, its rest zero); a negative
// count is an error. False, with a log line, when the file is unreadable.
bool ReadTaskRecords(RecoTagInfo** infos, int* count);

// The records the service writes for a batch: all zero but `filepath`, `src`
// (cut to its field) and `bSuccess` = `mode`.
std::vector<RecoTagInfo> BatchRecords(const std::vector<QueuedTask>& batch, int mode);

// Writes the batch; false ("Write No Tasks into File." for an empty batch)
// when nothing could be written.
bool WriteTaskFile(const std::vector<QueuedTask>& batch, int mode);

}  // namespace zv
