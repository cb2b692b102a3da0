/*
 * Implements the byte form. ByteWriter appends little-endian scalars, length-prefixed strings and
 * tagged blobs, and moves large blobs into sealed memfds that it collects in fds_. ByteReader
 * walks the same layout with bounds checks and resolves memfd blobs by index into the descriptor
 * vector it was given. A blob is read in two steps: BlobSource locates and bounds it, and CopyBlob
 * fills the destination. GetBlob and GetBlobIntoTaskMem share both steps.
 */
#include "ipc/marshal.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "com/task_mem.h"

namespace zv::ipc {

void UniqueFd::Reset() {
  // exchange sets fd_ to -1 before the close, so a second Reset does not close the same number
  // again.
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

void ByteWriter::PutU32(std::uint32_t v) {
  // Lowest byte first: 0xDEADBEEF becomes EF BE AD DE.
  for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void ByteWriter::PutString(std::string_view s) {
  PutU32(static_cast<std::uint32_t>(s.size()));
  bytes_.insert(bytes_.end(), s.begin(), s.end());
}

// Blob tags: 0 = inline bytes follow, 1 = in the memfd with the given index.
bool ByteWriter::PutBlob(const void* data, std::size_t size, std::size_t inline_limit) {
  if (size <= inline_limit) {
    PutU8(0);
    PutU32(static_cast<std::uint32_t>(size));
    const auto* p = static_cast<const std::uint8_t*>(data);
    bytes_.insert(bytes_.end(), p, p + size);
    return true;
  }
  UniqueFd fd = MakeSealedMemfd(data, size);
  if (!fd.valid()) return false;
  PutU8(1);
  // The index is the descriptor's position in fds_, so the reader must get the descriptors in the
  // same order. The size follows as low then high 32 bits, so blobs of 4 GiB and more fit.
  PutU32(static_cast<std::uint32_t>(fds_.size()));
  PutU32(static_cast<std::uint32_t>(size));
  PutU32(static_cast<std::uint32_t>(static_cast<std::uint64_t>(size) >> 32));
  fds_.push_back(std::move(fd));
  return true;
}

UniqueFd MakeSealedMemfd(const void* data, std::size_t size) {
  // MFD_ALLOW_SEALING is required, otherwise the F_ADD_SEALS call below fails.
  UniqueFd fd(::memfd_create("zv-blob", MFD_CLOEXEC | MFD_ALLOW_SEALING));
  if (!fd.valid()) return {};
  // write() fills the pages in the kernel; a fresh mapping would take one
  // page fault per 4 KiB instead.
  const auto* p = static_cast<const std::uint8_t*>(data);
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = ::write(fd.get(), p + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    // A write of zero bytes with data left counts as failure, so the loop cannot spin. Returning
    // {} closes the memfd.
    if (n <= 0) return {};
    done += static_cast<std::size_t>(n);
  }
  // The seals fix the size and contents. F_SEAL_SEAL stops any later change to the seals.
  if (::fcntl(fd.get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0)
    return {};
  return fd;
}

bool ByteReader::GetU32(std::uint32_t* v) {
  // Comparing the remaining length avoids forming a pointer past end_.
  if (end_ - p_ < 4) return false;
  *v = std::uint32_t(p_[0]) | std::uint32_t(p_[1]) << 8 | std::uint32_t(p_[2]) << 16 |
       std::uint32_t(p_[3]) << 24;
  p_ += 4;
  return true;
}

bool ByteReader::GetI32(std::int32_t* v) {
  std::uint32_t u;
  if (!GetU32(&u)) return false;
  *v = static_cast<std::int32_t>(u);
  return true;
}

bool ByteReader::GetU8(std::uint8_t* v) {
  if (p_ == end_) return false;
  *v = *p_++;
  return true;
}

bool ByteReader::GetString(std::string* s) {
  std::uint32_t n;
  // The length is checked against the bytes left before assign. A length of 0xFFFFFFFF in a
  // 10-byte message therefore fails instead of reading beyond it.
  if (!GetU32(&n) || static_cast<std::size_t>(end_ - p_) < n) return false;
  s->assign(reinterpret_cast<const char*>(p_), n);
  p_ += n;
  return true;
}

bool ByteReader::BlobSource(const std::uint8_t** data, int* fd, std::size_t* size, std::size_t max_size) {
  std::uint8_t tag;
  if (!GetU8(&tag)) return false;
  if (tag == 0) {
    std::uint32_t n;
    if (!GetU32(&n) || static_cast<std::size_t>(end_ - p_) < n || n > max_size) return false;
    *data = p_;
    *size = n;
    p_ += n;
    return true;
  }
  std::uint32_t index, lo, hi;
  if (tag != 1 || !GetU32(&index) || !GetU32(&lo) || !GetU32(&hi)) return false;
  // Example: lo=100 and hi=0 give 100; hi=1 and lo=0 give 4 GiB.
  std::uint64_t n = std::uint64_t(hi) << 32 | lo;
  // Without a descriptor vector, every memfd blob fails. The index must also lie inside the
  // vector.
  if (!fds_ || index >= fds_->size() || n > max_size) return false;
  *fd = (*fds_)[index].get();
  *size = static_cast<std::size_t>(n);
  return true;
}

namespace {

// Reads `size` bytes of `fd` into `dst` when it is a memfd holding exactly
// `size` bytes and sealed against writes and shrinking, so that a peer cannot
// change it while we read.
bool ReadSealedMemfd(int fd, std::size_t size, void* dst) {
  int seals = ::fcntl(fd, F_GET_SEALS);
  // The reader checks the seals itself rather than relying on the writer having added them.
  if (seals < 0 || !(seals & F_SEAL_SHRINK) || !(seals & F_SEAL_WRITE)) return false;
  struct stat st {};
  // The file size must equal the declared size, so a larger or smaller memfd is refused.
  if (::fstat(fd, &st) != 0 || static_cast<std::uint64_t>(st.st_size) != size) return false;
  // One copy by the kernel, no mapping to build and tear down.
  auto* p = static_cast<std::uint8_t*>(dst);
  std::size_t done = 0;
  while (done < size) {
    // pread uses an explicit offset and leaves the file position alone.
    ssize_t n = ::pread(fd, p + done, size - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

bool ByteReader::CopyBlob(const std::uint8_t* data, int fd, std::size_t size, void* dst) {
  if (fd < 0) {
    // The copy is skipped for size 0, where data may point at the end of the message.
    if (size) std::memcpy(dst, data, size);
    return true;
  }
  return ReadSealedMemfd(fd, size, dst);
}

bool ByteReader::GetBlob(std::vector<std::uint8_t>* out, std::size_t max_size) {
  const std::uint8_t* src = nullptr;
  int fd = -1;
  std::size_t n = 0;
  if (!BlobSource(&src, &fd, &n, max_size)) return false;
  out->resize(n);
  return CopyBlob(src, fd, n, out->data());
}

bool ByteReader::GetBlobIntoTaskMem(void** out, std::size_t* size, std::size_t max_size) {
  const std::uint8_t* src = nullptr;
  int fd = -1;
  if (!BlobSource(&src, &fd, size, max_size)) return false;
  // *out is set only on success. *size already holds the length that BlobSource found.
  void* dst = CoTaskMemAlloc(*size);
  if (!dst) return false;
  if (!CopyBlob(src, fd, *size, dst)) {
    CoTaskMemFree(dst);
    return false;
  }
  *out = dst;
  return true;
}

}  // namespace zv::ipc
