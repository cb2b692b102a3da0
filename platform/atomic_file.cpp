#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <random>

namespace zv {

namespace {

void SetError(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

std::string Errno(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

bool ReadFd(int fd, std::string* out) {
  out->clear();
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    out->append(buf, static_cast<std::size_t>(n));
  }
}

bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// A symbolic link is updated through: the file it names is rewritten and the
// link stays a link.
std::string FollowLink(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved)) return resolved;
  return path;
}

// Creates a uniquely named hidden temporary file beside `path` holding
// `content`, flushed to disk. With `exact_mode` the bits are set as given,
// otherwise the umask applies as for any new file.
bool WriteTemp(const std::string& path, std::string_view content, unsigned mode, bool exact_mode,
               std::string* temp, std::string* error) {
  auto slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    *temp = dir + "." + base + ".tmp" + std::to_string(rng() % 1000000000ULL);
    fd = ::open(temp->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                exact_mode ? 0600 : static_cast<mode_t>(mode));
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    SetError(error, Errno("cannot create a temporary file for", path));
    return false;
  }
  bool ok = WriteAll(fd, content) && (!exact_mode || ::fchmod(fd, mode) == 0) && ::fsync(fd) == 0;
  if (!ok) SetError(error, Errno("cannot write", *temp));
  ok = (::close(fd) == 0) && ok;
  if (!ok) ::unlink(temp->c_str());
  return ok;
}

bool IsReadOnly(const std::string& path, const struct stat& st) {
  if ((st.st_mode & 0222) == 0) return true;
  return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0;
}

// Creates a file that did not exist: the complete content appears at once
// (link of a finished temporary file), and a file that someone else created
// meanwhile is never overwritten. Returns 1 done, 0 lost the race, -1 error.
int CreateWhole(const std::string& path, std::string_view content, unsigned mode,
                std::string* error) {
  std::string temp;
  if (!WriteTemp(path, content, mode, false, &temp, error)) return -1;
  int rc = ::link(temp.c_str(), path.c_str());
  int err = errno;
  if (rc != 0 && err != EEXIST) {
    // File systems without hard links: fall back to a plain rename.
    if (::rename(temp.c_str(), path.c_str()) == 0) return 1;
    err = errno;
  }
  ::unlink(temp.c_str());
  if (rc == 0) return 1;
  if (err == EEXIST) return 0;
  errno = err;
  SetError(error, Errno("cannot create", path));
  return -1;
}

}  // namespace

bool ReadWholeFile(std::string_view path, std::string* out, bool* missing) {
  std::string p(path);
  int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
  if (missing) *missing = fd < 0 && errno == ENOENT;
  if (fd < 0) return false;
  bool ok = ReadFd(fd, out);
  ::close(fd);
  return ok;
}

bool ReplaceFile(std::string_view path, std::string_view content, unsigned mode,
                 std::string* error) {
  std::string p = FollowLink(std::string(path));
  struct stat st;
  bool exists = ::stat(p.c_str(), &st) == 0;
  std::string temp;
  if (!WriteTemp(p, content, mode, exists, &temp, error)) return false;
  if (::rename(temp.c_str(), p.c_str()) != 0) {
    SetError(error, Errno("cannot replace", p));
    ::unlink(temp.c_str());
    return false;
  }
  return true;
}

std::unique_ptr<FileLock> FileLock::Acquire(std::string_view lock_path, std::string* error) {
  std::string p(lock_path);
  int fd = ::open(p.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    SetError(error, Errno("cannot open lock file", p));
    return nullptr;
  }
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    SetError(error, Errno("cannot lock", p));
    ::close(fd);
    return nullptr;
  }
  return std::unique_ptr<FileLock>(new FileLock(fd));
}

FileLock::~FileLock() { ::close(fd_); }

bool UpdateFile(std::string_view path,
                const std::function<bool(std::string* content, bool existed)>& edit,
                const FileUpdateOptions& options, std::string* error) {
  const std::string p = FollowLink(std::string(path));
  // Every lost race means another updater made progress, so this ends; the
  // bound only guards against a file that is replaced by something else
  // over and over.
  for (int attempt = 0; attempt < 10000; ++attempt) {
    int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      if (errno != ENOENT || !options.create) {
        SetError(error, Errno("cannot open", p));
        return false;
      }
      std::string content;
      if (!edit(&content, false)) return false;
      int rc = CreateWhole(p, content, options.new_mode, error);
      if (rc != 0) return rc > 0;
      continue;
    }
    // The lock lives on the inode; once it is held, the path must still name
    // that inode, or another updater has replaced the file meanwhile.
    struct stat held, now;
    bool locked;
    while (!(locked = ::flock(fd, LOCK_EX) == 0) && errno == EINTR) {
    }
    if (!locked || ::fstat(fd, &held) != 0) {
      SetError(error, Errno("cannot lock", p));
      ::close(fd);
      return false;
    }
    if (::stat(p.c_str(), &now) != 0 || now.st_ino != held.st_ino || now.st_dev != held.st_dev) {
      ::close(fd);
      continue;
    }
    bool ok = false;
    std::string content;
    if (options.honour_read_only && IsReadOnly(p, held)) {
      SetError(error, "the file is read-only: " + p);
    } else if (!ReadFd(fd, &content)) {
      SetError(error, Errno("cannot read", p));
    } else if (edit(&content, true)) {
      ok = ReplaceFile(p, content, held.st_mode & 07777, error);
    }
    ::close(fd);
    return ok;
  }
  SetError(error, "the file keeps being replaced: " + p);
  return false;
}

}  // namespace zv
