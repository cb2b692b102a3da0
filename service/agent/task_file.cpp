/*
 * Reads and writes the task file shared with the engine, and builds the records the service writes
 * for a batch. A write goes through BatchRecords and then WriteTaskRecords. A read allocates with
 * CoTaskMemAlloc, and the caller frees the array. Both whole operations hold one function-local
 * static mutex, so a write and a read in this process never interleave.
 */
#include "service/agent/task_file.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>

#include "com/task_mem.h"
#include "common/home_layout.h"
#include "platform/log.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace zv {
namespace {

// A function-local static is constructed on first use in a thread-safe way, so the lock exists
// before any caller takes it.
std::mutex& TaskFileLock() {
  static std::mutex mu;
  return mu;
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

int ErrnoValue() { return errno; }

}  // namespace

std::string TaskFilePath() { return HomePath(home::kTaskFile); }

bool WriteTaskRecords(const RecoTagInfo* infos, int count) {
  // A null array is accepted only for zero records, which writes just the count.
  if (count < 0 || (count > 0 && !infos)) return false;
  std::string path = TaskFilePath();
  std::lock_guard lk(TaskFileLock());
  std::error_code ec;
  // Creates the Data folder if needed. An error here is ignored and surfaces as the open failure
  // below.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  std::FILE* raw = std::fopen(path.c_str(), "wb");
  if (!raw) {
    CommonLog().Log(kLogError, "Open File %d Error!", ErrnoValue());
    return false;
  }
  File f(raw);
  // The count is written as 4 bytes in the machine's own byte order.
  std::int32_t n = count;
  bool ok = std::fwrite(&n, sizeof n, 1, f.get()) == 1 &&
            (count == 0 || std::fwrite(infos, sizeof(RecoTagInfo), count, f.get()) ==
                               static_cast<std::size_t>(count));
  // fclose is checked as well, because buffered data may fail only at close. release() keeps the
  // File deleter from closing the stream a second time.
  ok = std::fclose(f.release()) == 0 && ok;
  return ok;
}

bool ReadTaskRecords(RecoTagInfo** infos, int* count) {
  *infos = nullptr;
  *count = 0;
  std::string path = TaskFilePath();
  std::lock_guard lk(TaskFileLock());
  std::FILE* raw = std::fopen(path.c_str(), "rb");
  if (!raw) {
    CommonLog().Log(kLogError, "Open File %d Error!", ErrnoValue());
    return false;
  }
  File f(raw);
  std::int32_t n = 0;
  // A file too short to hold a count, or one with a negative count, fails.
  if (std::fread(&n, sizeof n, 1, f.get()) != 1 || n < 0) {
    CommonLog().Log(kLogError, "Read size of Tasks Error!");
    return false;
  }
  // Never trust the count beyond what the file holds.
  std::error_code ec;
  auto size = std::filesystem::file_size(path, ec);
  std::uintmax_t body = ec || size < sizeof n ? 0 : size - sizeof n;
  // Rounds up so that a partial last record counts: with a body of 1.5 records, `present` is 2,
  // and a stored count of 10 becomes 2.
  std::uintmax_t present = (body + sizeof(RecoTagInfo) - 1) / sizeof(RecoTagInfo);
  if (static_cast<std::uintmax_t>(n) > present) n = static_cast<std::int32_t>(present);

  auto* out = static_cast<RecoTagInfo*>(CoTaskMemAlloc(sizeof(RecoTagInfo) * static_cast<std::size_t>(n)));
  if (!out) {
    CommonLog().Log(kLogError, "New RecoTagInfo Array Error!");
    return false;
  }
  // Zeroing first leaves the unread rest of a partial last record as zeros. A short read ends the
  // loop early.
  std::memset(out, 0, sizeof(RecoTagInfo) * static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i)
    if (std::fread(&out[i], 1, sizeof(RecoTagInfo), f.get()) < sizeof(RecoTagInfo)) break;
  *infos = out;
  *count = n;
  return true;
}

std::vector<RecoTagInfo> BatchRecords(const std::vector<QueuedTask>& batch, int mode) {
  std::vector<RecoTagInfo> records(batch.size());
  for (std::size_t i = 0; i < batch.size(); ++i) {
    RecoTagInfo& r = records[i];
    // Every field other than filepath, src and bSuccess stays zero.
    std::memset(&r, 0, sizeof r);
    // The task's path field has the size of the record's and is terminated.
    CopyToField(r.filepath, FieldView(batch[i].data.path));
    CopyToField(r.src, FieldView(batch[i].data.source));
    // bSuccess carries the mode to the engine, for example 8 for a user batch.
    r.bSuccess = mode;
  }
  return records;
}

bool WriteTaskFile(const std::vector<QueuedTask>& batch, int mode) {
  if (batch.empty()) {
    CommonLog().Log(kLogError, "Write No Tasks into File.");
    return false;
  }
  std::vector<RecoTagInfo> records = BatchRecords(batch, mode);
  for (const auto& r : records)
    CommonLog().Log(kLogInfo, "Write Task to File, File Path is %s, SRC is %s.",
                    std::string(FieldView(r.filepath)).c_str(), std::string(FieldView(r.src)).c_str());
  if (!WriteTaskRecords(records.data(), static_cast<int>(records.size()))) {
    CommonLog().Log(kLogError, "Write Tasks into File Error!");
    return false;
  }
  return true;
}

}  // namespace zv
