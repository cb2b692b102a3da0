#include "platform/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace zv {
namespace {

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// A read lease can be taken only while no descriptor of the file is open
// for writing anywhere in the system.
bool HasOpenWriters(int fd) {
  if (fcntl(fd, F_SETLEASE, F_RDLCK) == 0) {
    fcntl(fd, F_SETLEASE, F_UNLCK);
    return false;
  }
  return errno == EAGAIN;
}

// A read lock conflicts only with a write lock held through another open
// file description; traditional record locks of other processes included.
bool HasWriteRecordLock(int fd) {
  struct flock fl;
  std::memset(&fl, 0, sizeof fl);
  fl.l_type = F_RDLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = 0;
  fl.l_len = 0;
  if (fcntl(fd, F_OFD_GETLK, &fl) != 0) return false;
  return fl.l_type != F_UNLCK;
}

bool HasExclusiveFlock(int fd) {
  if (flock(fd, LOCK_SH | LOCK_NB) == 0) {
    flock(fd, LOCK_UN);
    return false;
  }
  return errno == EWOULDBLOCK;
}

// Leases of other processes are visible only in /proc/locks, as lines like
// "3: LEASE  ACTIVE    READ  1234 08:01:5678 0 EOF".
bool HasLeaseOfAnother(const struct stat& st) {
  FILE* f = std::fopen("/proc/locks", "re");
  if (f == nullptr) return false;
  const unsigned want_major = major(st.st_dev);
  const unsigned want_minor = minor(st.st_dev);
  const long self = static_cast<long>(getpid());
  bool found = false;
  char line[256];
  while (!found && std::fgets(line, sizeof line, f) != nullptr) {
    char kind[16], mode[16], access[16];
    long pid = 0;
    unsigned maj = 0, min = 0;
    unsigned long ino = 0;
    if (std::sscanf(line, "%*[^:]: %15s %15s %15s %ld %x:%x:%lu", kind, mode, access, &pid,
                    &maj, &min, &ino) != 7) {
      continue;
    }
    found = std::strcmp(kind, "LEASE") == 0 && pid != self && maj == want_major &&
            min == want_minor && ino == static_cast<unsigned long>(st.st_ino);
  }
  std::fclose(f);
  return found;
}

}  // namespace

bool FileInUse(const std::string& path) {
  // Without O_NONBLOCK an open that meets another's write lease would wait
  // for the lease to be given up.
  Fd fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (fd.get() < 0) return errno == EWOULDBLOCK;
  struct stat st;
  if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  return HasOpenWriters(fd.get()) || HasWriteRecordLock(fd.get()) ||
         HasExclusiveFlock(fd.get()) || HasLeaseOfAnother(st);
}

}  // namespace zv
