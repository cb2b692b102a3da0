// Named mutexes across processes, for single-instance checks: an exclusive
// flock on $XDG_RUNTIME_DIR/zorvan/<name>.lock (/tmp/zorvan-<uid>/ when
// XDG_RUNTIME_DIR is unset). The lock is released when the holder closes it
// or its process ends, also by a crash.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace zv {

class NamedMutex {
 public:
  // Creates (takes) the mutex. `*already_existed` is set when another holder
  // (another process, or another NamedMutex of this one) has it; the object
  // is still returned and holds nothing. Returns nullptr on an I/O failure.
  static std::unique_ptr<NamedMutex> Create(std::string_view name, bool* already_existed);
  ~NamedMutex();
  NamedMutex(const NamedMutex&) = delete;
  NamedMutex& operator=(const NamedMutex&) = delete;

  bool owned() const { return owned_; }

 private:
  NamedMutex(int fd, bool owned) : fd_(fd), owned_(owned) {}
  int fd_;
  bool owned_;
};

}  // namespace zv
