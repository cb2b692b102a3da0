// The argument reader of every bus call: a peer controls all of its bytes.
// Each step reads one operation code, then that operation reads on; a
// failing read must leave the reader unharmed and never read past the end.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "com/task_mem.h"
#include "common/records.h"
#include "ipc/marshal.h"

namespace {

// Two sealed memfds a blob tag may name, of 0 and 5 bytes.
std::vector<zv::ipc::UniqueFd>& Fds() {
  static auto* fds = [] {
    auto* v = new std::vector<zv::ipc::UniqueFd>;
    v->push_back(zv::ipc::MakeSealedMemfd("", 0));
    v->push_back(zv::ipc::MakeSealedMemfd("hello", 5));
    return v;
  }();
  return *fds;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zv::ipc::ByteReader r(data, size, &Fds());
  std::uint8_t op = 0;
  while (r.GetU8(&op)) {
    bool ok = true;
    switch (op % 8) {
      case 0: {
        std::uint32_t v;
        ok = r.GetU32(&v);
        break;
      }
      case 1: {
        std::int32_t v;
        ok = r.GetI32(&v);
        break;
      }
      case 2: {
        std::string s;
        ok = r.GetString(&s);
        break;
      }
      case 3: {
        std::vector<std::uint8_t> blob;
        ok = r.GetBlob(&blob, 1 << 20);
        if (ok && blob.size() > (1 << 20)) std::abort();
        break;
      }
      case 4: {
        void* out = nullptr;
        std::size_t n = 0;
        ok = r.GetBlobIntoTaskMem(&out, &n, 4096);
        if (ok && n > 4096) std::abort();
        if (ok) zv::CoTaskMemFree(out);
        break;
      }
      case 5: {
        zv::MusicInfo info;
        ok = r.GetRecord(&info);
        break;
      }
      case 6: {
        double d;
        ok = r.GetRecord(&d);
        break;
      }
      default: {
        std::vector<std::uint8_t> blob;
        ok = r.GetBlob(&blob, 0);
        if (ok && !blob.empty()) std::abort();
        break;
      }
    }
    if (!ok) break;
  }
  return 0;
}
