// The byte form of call arguments and results. Scalars are little-endian,
// texts and blobs carry a 32-bit length; records travel as their exact bytes.
// A blob above kInlineLimit travels in a sealed memfd instead of the message,
// so arrays of any size cross without the bus's message-size limit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "ipc/unique_fd.h"

namespace zv::ipc {

inline constexpr std::size_t kInlineLimit = 16u << 20;  // 16 MiB

class ByteWriter {
 public:
  void PutU32(std::uint32_t v);
  void PutI32(std::int32_t v) { PutU32(static_cast<std::uint32_t>(v)); }
  void PutU8(std::uint8_t v) { bytes_.push_back(v); }
  void PutString(std::string_view s);
  // Inline or, above `inline_limit`, through a sealed memfd. Returns false
  // when the memfd cannot be made (out of memory).
  bool PutBlob(const void* data, std::size_t size, std::size_t inline_limit = kInlineLimit);
  template <class T>
  void PutRecord(const T& r) {
    static_assert(std::is_trivially_copyable_v<T>);
    const auto* p = reinterpret_cast<const std::uint8_t*>(&r);
    bytes_.insert(bytes_.end(), p, p + sizeof(T));
  }

  const std::vector<std::uint8_t>& bytes() const { return bytes_; }
  std::vector<std::uint8_t>& bytes() { return bytes_; }
  std::vector<UniqueFd>& fds() { return fds_; }

 private:
  std::vector<std::uint8_t> bytes_;
  std::vector<UniqueFd> fds_;
};

// Reads what a ByteWriter wrote. Every getter fails (returns false) instead
// of reading past the end, so a malformed message cannot crash the reader.
class ByteReader {
 public:
  ByteReader(const std::uint8_t* data, std::size_t size, std::vector<UniqueFd>* fds = nullptr)
      : p_(data), end_(data + size), fds_(fds) {}

  bool GetU32(std::uint32_t* v);
  bool GetI32(std::int32_t* v);
  bool GetU8(std::uint8_t* v);
  bool GetString(std::string* s);
  // Reads a blob into `out` (resized). `max_size` bounds what the peer may
  // make us allocate.
  bool GetBlob(std::vector<std::uint8_t>* out, std::size_t max_size);
  // Reads a blob straight into memory from `alloc(size)` (for arrays handed
  // to a caller); `*size` gets its length.
  template <class Alloc>
  bool GetBlobInto(Alloc alloc, void** out, std::size_t* size, std::size_t max_size);
  template <class T>
  bool GetRecord(T* r) {
    static_assert(std::is_trivially_copyable_v<T>);
    if (static_cast<std::size_t>(end_ - p_) < sizeof(T)) return false;
    std::memcpy(r, p_, sizeof(T));
    p_ += sizeof(T);
    return true;
  }
  bool AtEnd() const { return p_ == end_; }

 private:
  bool BlobSource(const std::uint8_t** data, std::size_t* size, class MappedFd* map,
                  std::size_t max_size);
  const std::uint8_t* p_;
  const std::uint8_t* end_;
  std::vector<UniqueFd>* fds_;
};

// A read-only view of a sealed memfd.
class MappedFd {
 public:
  MappedFd() = default;
  ~MappedFd();
  MappedFd(const MappedFd&) = delete;
  MappedFd& operator=(const MappedFd&) = delete;
  // Maps `fd` when it is a sealed memfd of exactly `size` bytes.
  bool Map(int fd, std::size_t size);
  const std::uint8_t* data() const { return static_cast<const std::uint8_t*>(addr_); }

 private:
  void* addr_ = nullptr;
  std::size_t size_ = 0;
};

// Makes a sealed memfd holding `size` bytes of `data`; invalid on failure.
UniqueFd MakeSealedMemfd(const void* data, std::size_t size);

template <class Alloc>
bool ByteReader::GetBlobInto(Alloc alloc, void** out, std::size_t* size, std::size_t max_size) {
  const std::uint8_t* src = nullptr;
  MappedFd map;
  if (!BlobSource(&src, size, &map, max_size)) return false;
  void* dst = alloc(*size);
  if (!dst) return false;
  if (*size) std::memcpy(dst, src, *size);
  *out = dst;
  return true;
}

}  // namespace zv::ipc
