/*
 * Moves the task file between disk and memory as raw bytes: the count and the records are copied
 * byte for byte to and from RecoTagInfo values, with no per-field parsing. Writing builds the
 * whole image first and then renames a finished copy over the file.
 */
#include "engine/task_records.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/atomic_file.h"

namespace zv {

std::string FieldText(const char* field, std::size_t size) {
  const void* end = std::memchr(field, 0, size);
  // With no NUL the whole field is taken, so a full field of size bytes gives size characters.
  return std::string(field, end ? static_cast<const char*>(end) - field : size);
}

bool ReadTaskRecords(const std::string& path, std::vector<RecoTagInfo>* records, std::string* error) {
  records->clear();
  std::string data;
  if (!ReadWholeFile(path, &data)) {
    *error = "cannot read the task file " + path;
    return false;
  }
  std::int32_t count = 0;
  if (data.size() < sizeof count) {
    *error = "the task file " + path + " holds no count";
    return false;
  }
  std::memcpy(&count, data.data(), sizeof count);
  // Whole records only: with 4 bytes plus 2.5 records' worth, present is 2, and a count of 5 reads
  // those 2.
  std::size_t present = (data.size() - sizeof count) / sizeof(RecoTagInfo);
  std::size_t n = count < 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(count), present);
  records->resize(n);
  if (n) std::memcpy(records->data(), data.data() + sizeof count, n * sizeof(RecoTagInfo));
  return true;
}

bool WriteTaskRecords(const std::string& path, const std::vector<RecoTagInfo>& records, std::string* error) {
  std::string data(sizeof(std::int32_t) + records.size() * sizeof(RecoTagInfo), '\0');
  std::int32_t count = static_cast<std::int32_t>(records.size());
  std::memcpy(data.data(), &count, sizeof count);
  if (!records.empty()) std::memcpy(data.data() + sizeof count, records.data(), records.size() * sizeof(RecoTagInfo));
  // A new file renamed over the old one: the service never reads half a
  // file. It is not flushed to disk; the service reads it right away, and
  // after a crash the batch is simply recognised again.
  std::string tmp = path + ".engine-tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    // Closing before the check lets a failure while flushing on close show in the stream state as
    // well.
    out.close();
    if (!out) {
      *error = "cannot write " + tmp;
      return false;
    }
  }
  std::error_code ec;
  std::filesystem::rename(tmp, path, ec);
  if (ec) {
    *error = "cannot replace " + path + ": " + ec.message();
    // The unfinished copy is removed; an error from that removal is ignored.
    std::filesystem::remove(tmp, ec);
    return false;
  }
  return true;
}

}  // namespace zv
