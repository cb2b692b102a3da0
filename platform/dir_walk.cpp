/*
 * Walks a directory tree through descriptors, recursing with openat from each listed directory.
 * Walker keeps the (device, inode) pairs of the directories already entered, so none is walked
 * twice, and a stop flag that unwinds every level once the callback returns kStop. WalkFiles opens
 * the root and trims its trailing slashes before handing it to Walker. GetPathKind classifies a
 * path with stat.
 */
#include "platform/dir_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <set>
#include <utility>

namespace zv {
namespace {

using DirId = std::pair<dev_t, ino_t>;

class Walker {
 public:
  // on_file_ is kept by reference, so a Walker must not outlive the callback it was built from.
  explicit Walker(const std::function<WalkStep(const std::string&, const char*)>& on_file)
      : on_file_(on_file) {}

  // Lists `dirfd` (taken over) whose path is `path`.
  bool Walk(int dirfd, const std::string& path) {
    struct stat st;
    // A directory whose fstat fails is skipped just like one already seen.
    if (::fstat(dirfd, &st) != 0 || !seen_.insert({st.st_dev, st.st_ino}).second) {
      ::close(dirfd);
      return true;  // already walked through another path
    }
    DIR* d = ::fdopendir(dirfd);
    if (!d) {
      ::close(dirfd);
      return false;
    }
    while (!stopped_) {
      dirent* e = ::readdir(d);
      if (!e) break;
      const char* name = e->d_name;
      // Skips the "." and ".." entries.
      if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
      unsigned char type = e->d_type;
      // Some file systems leave d_type unset. TypeAt then lstat's the entry, so a link to a
      // directory comes back as DT_LNK and is reported as a file.
      if (type == DT_UNKNOWN) type = TypeAt(::dirfd(d), name);
      if (type == DT_DIR) {
        // O_NOFOLLOW makes the open fail if the entry has become a symbolic link. Such a directory
        // is skipped, and so is any sub-walk that fails, because its result is ignored.
        int sub = ::openat(::dirfd(d), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub >= 0) Walk(sub, path + "/" + name);
      } else if (on_file_(path, name) == WalkStep::kStop) {
        stopped_ = true;
      }
    }
    ::closedir(d);
    return true;
  }

 private:
  // A failed fstatat yields DT_UNKNOWN and any non-directory that is not a link yields DT_REG, so
  // both end up at on_file.
  static unsigned char TypeAt(int dirfd, const char* name) {
    struct stat st;
    if (::fstatat(dirfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return DT_UNKNOWN;
    if (S_ISDIR(st.st_mode)) return DT_DIR;
    if (S_ISLNK(st.st_mode)) return DT_LNK;
    return DT_REG;
  }

  const std::function<WalkStep(const std::string&, const char*)>& on_file_;
  std::set<DirId> seen_;
  bool stopped_ = false;
};

}  // namespace

bool WalkFiles(const std::string& root,
               const std::function<WalkStep(const std::string& dir, const char* name)>& on_file) {
  int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  // Trailing slashes are trimmed but a lone "/" is kept. For example, "/music//" becomes "/music"
  // and files are reported under "/music/a".
  std::string base = root;
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  return Walker(on_file).Walk(fd, base);
}

PathKind GetPathKind(const std::string& path) {
  struct stat st;
  // stat follows links, so a dangling link reads as kMissing.
  if (::stat(path.c_str(), &st) != 0) return PathKind::kMissing;
  if (S_ISDIR(st.st_mode)) return PathKind::kDirectory;
  if (S_ISREG(st.st_mode)) return PathKind::kFile;
  return PathKind::kOther;
}

}  // namespace zv
