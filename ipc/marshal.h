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
  // Reads a blob straight into task memory (for arrays handed to a caller,
  // who frees them with CoTaskMemFree); `*size` gets its length.
  bool GetBlobIntoTaskMem(void** out, std::size_t* size, std::size_t max_size);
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
  // Where the next blob is: inline (`*data` set) or in a memfd (`*fd` set).
  bool BlobSource(const std::uint8_t** data, int* fd, std::size_t* size, std::size_t max_size);
  // Copies the blob found by BlobSource into `dst`.
  static bool CopyBlob(const std::uint8_t* data, int fd, std::size_t size, void* dst);
  const std::uint8_t* p_;
  const std::uint8_t* end_;
  std::vector<UniqueFd>* fds_;
};

// Makes a sealed memfd holding `size` bytes of `data`; invalid on failure.
UniqueFd MakeSealedMemfd(const void* data, std::size_t size);

}  // namespace zv::ipc
