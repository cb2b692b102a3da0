// Whole-file rewrites that other processes never see half done, and
// read-modify-write cycles that several processes can run on one file at
// once without losing each other's changes.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace zv {

// Reads the whole file into `*out`. Returns false when it cannot be read;
// `*missing` (when given) tells whether that was because it does not exist.
bool ReadWholeFile(std::string_view path, std::string* out, bool* missing = nullptr);

// Writes `content` to a temporary file in the same directory, flushes it to
// disk and renames it over `path`, so a reader sees either the old or the
// new file. The file gets permission bits `mode` (before the umask when it
// is new, as given when it replaces a file). The directory is not created.
bool ReplaceFile(std::string_view path, std::string_view content, unsigned mode,
                 std::string* error = nullptr);

// An exclusive flock on a lock file, held until the object is destroyed or
// its process ends (also by a crash).
class FileLock {
 public:
  // Blocks until the lock is held; creates the lock file when missing (its
  // directory must exist). nullptr on an I/O failure.
  static std::unique_ptr<FileLock> Acquire(std::string_view lock_path,
                                           std::string* error = nullptr);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  explicit FileLock(int fd) : fd_(fd) {}
  int fd_;
};

struct FileUpdateOptions {
  bool create = true;            // a missing file starts empty (its directory must exist)
  bool honour_read_only = true;  // no write permission bit set: refuse, even for root
  unsigned new_mode = 0666;      // permission bits of a new file, before the umask
};

// Rewrites `path` with `edit(content, existed)` under an exclusive lock on
// the file itself, so concurrent updaters run one after the other and each
// sees the result of the previous one. `edit` returns false to leave the
// file as it was; it may be called more than once when another process
// creates the file at the same moment. A missing file appears with its whole
// content at once. Returns false on refusal or any I/O failure (the file is
// then unchanged).
bool UpdateFile(std::string_view path,
                const std::function<bool(std::string* content, bool existed)>& edit,
                const FileUpdateOptions& options = {}, std::string* error = nullptr);

}  // namespace zv
