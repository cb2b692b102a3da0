/*
 * Reads raw bytes from /dev/urandom, retrying interrupted reads. RandomNumber builds on it,
 * drawing 64-bit values until one falls below a multiple of max.
 */
#include "platform/random.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace zv {

bool RandomBytes(void* buf, std::size_t size) {
  int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  auto* p = static_cast<unsigned char*>(buf);
  while (size > 0) {
    ssize_t n = ::read(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    // End of file or an error other than EINTR stops the loop, leaving size nonzero so the call
    // reports failure.
    if (n <= 0) break;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  ::close(fd);
  return size == 0;
}

std::optional<std::uint64_t> RandomNumber(std::uint64_t max) {
  if (max == 0) return std::nullopt;
  // Rejection sampling: draws above the largest multiple of `max` would
  // favour small results.
  const std::uint64_t limit = UINT64_MAX - UINT64_MAX % max;
  for (;;) {
    std::uint64_t r;
    if (!RandomBytes(&r, sizeof r)) return std::nullopt;
    if (r < limit) return r % max + 1;
  }
}

}  // namespace zv
