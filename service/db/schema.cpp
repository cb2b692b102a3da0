#include "service/db/schema.h"

#include <fcntl.h>
#include <cerrno>
#include <unistd.h>

namespace zv {

// Placeholder until the schema lands: an empty file.
bool CreateSongDatabase(const std::string& path, std::string* error) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    if (errno == EEXIST) return true;
    if (error) *error = "cannot create " + path;
    return false;
  }
  ::close(fd);
  return true;
}

}  // namespace zv
