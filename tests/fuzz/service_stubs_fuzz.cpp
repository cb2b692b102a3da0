// What any session-bus client can send to the service: an Invoke of any slot
// with any argument bytes, served by the stubs of IZvDBUtil (over a song
// database of a private home) and IZvRecAgent. The first byte chooses the
// interface, the next four the slot; the rest are the arguments. Slots that
// start recognition (and so the engine) are left out.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "com/unknown.h"
#include "common/guids.h"
#include "common/home_layout.h"
#include "common/interfaces.h"
#include "ipc/loop.h"
#include "ipc/server.h"
#include "ipc/service_interfaces.h"
#include "ipc/stub.h"
#include "service/agent/zv_rec_agent.h"
#include "service/db/schema.h"
#include "service/db/zv_db_util.h"
#include "tests/fuzz/fuzz_home.h"

namespace {

using zv::ipc::ByteReader;
using zv::ipc::ByteWriter;
using zv::ipc::InterfaceStub;

struct Stubs {
  std::unique_ptr<zv::ipc::BusLoop> loop;
  std::unique_ptr<zv::ipc::ObjectServer> server;
  std::unique_ptr<InterfaceStub> db;
  std::unique_ptr<InterfaceStub> agent;
};

Stubs& Get() {
  static Stubs* stubs = [] {
    auto& home = zv::fuzz::FuzzHome::Get();
    std::string error;
    if (!zv::CreateSongDatabase(home / zv::home::kDatabase, &error)) std::abort();
    auto* s = new Stubs;
    // The stubs want a server; a bus comes from scripts/with-bus.
    s->loop = zv::ipc::BusLoop::Connect(&error);
    if (!s->loop) {
      std::fprintf(stderr, "no session bus (run under scripts/with-bus): %s\n", error.c_str());
      std::abort();
    }
    s->server = std::make_unique<zv::ipc::ObjectServer>(*s->loop);
    zv::ipc::RegisterServiceInterfaces();
    auto make = [&](const zv::IID& iid, zv::HRESULT (*create)(const zv::IID&, void**)) {
      void* itf = nullptr;
      if (create(iid, &itf) != zv::S_OK) std::abort();
      auto* unknown = static_cast<zv::IUnknown*>(itf);
      auto stub = zv::ipc::FindStubMaker(iid)(unknown, *s->server, ":fuzz");
      unknown->Release();
      return stub;
    };
    s->db = make(zv::IID_IZvDBUtil, zv::CreateZvDBUtil);
    s->agent = make(zv::IID_IZvRecAgent, zv::CreateZvRecAgent);
    return s;
  }();
  return *stubs;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Stubs& s = Get();
  ByteReader head(data, size);
  std::uint8_t which = 0;
  std::uint32_t slot = 0;
  if (!head.GetU8(&which) || !head.GetU32(&slot)) return 0;
  ByteReader args(data + 5, size - 5);
  bool replied = false;
  auto reply = [&](zv::HRESULT, ByteWriter) { replied = true; };
  if (which & 1) {
    // 1 BeginRecognize and 5 SynBeginRecognize start recognition.
    if (slot == 1 || slot == 5) return 0;
    s.agent->Invoke(slot, args, reply);
  } else {
    s.db->Invoke(slot, args, reply);
  }
  if (!replied) std::abort();
  return 0;
}
