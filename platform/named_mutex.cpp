#include "platform/named_mutex.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/log.h"
#include "platform/paths.h"

namespace zv {

namespace {

// The folder of the lock files. Under /tmp, where anyone may create it
// first, it is used only when it is a real directory of ours that nobody
// else may write to.
std::string LockDirectory() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::string dir = runtime && runtime[0] == '/' ? std::string(runtime) + "/zorvan"
                                                 : "/tmp/zorvan-" + std::to_string(::getuid());
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return {};
  struct stat st;
  if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() ||
      (st.st_mode & 0022) != 0)
    return {};
  return dir;
}

}  // namespace

std::unique_ptr<NamedMutex> NamedMutex::Create(std::string_view name, bool* already_existed) {
  if (already_existed) *already_existed = false;
  std::string dir = LockDirectory();
  if (dir.empty()) {
    CommonLog().Log(kLogError, "no usable folder for the lock of %.*s",
                    static_cast<int>(name.size()), name.data());
    return nullptr;
  }
  std::string path = dir + "/" + SafeFileName(name) + ".lock";
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return nullptr;
  // flock belongs to the open file description, so a second NamedMutex in
  // this very process is refused as well, as a second CreateMutex reports
  // an existing name.
  int rc;
  while ((rc = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
  }
  if (rc == 0) return std::unique_ptr<NamedMutex>(new NamedMutex(fd, true));
  if (errno != EWOULDBLOCK) {
    ::close(fd);
    return nullptr;
  }
  ::close(fd);
  if (already_existed) *already_existed = true;
  return std::unique_ptr<NamedMutex>(new NamedMutex(-1, false));
}

NamedMutex::~NamedMutex() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace zv
