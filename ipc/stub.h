// Server side of the generic call mechanism: a stub turns the bytes of one
// call into a call of a local interface and its results back into bytes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "com/unknown.h"
#include "ipc/marshal.h"

namespace zv::ipc {

class ObjectServer;

// Sends the result of a call. Must be called exactly once, on the server's
// loop thread.
using Reply = std::function<void(HRESULT hr, ByteWriter out)>;

class InterfaceStub {
 public:
  virtual ~InterfaceStub() = default;
  // Serves method `slot` (1-based, after the IUnknown slots). A malformed
  // argument block is answered with E_INVALIDARG.
  virtual void Invoke(std::uint32_t slot, ByteReader& in, Reply reply) = 0;
};

// Makes the stub of one interface for `itf`, an interface pointer already
// obtained by QueryInterface (the stub keeps its own reference).
using StubMaker = std::function<std::unique_ptr<InterfaceStub>(IUnknown* itf, ObjectServer& server,
                                                               const std::string& client)>;

void RegisterStubMaker(const IID& iid, StubMaker maker);
StubMaker FindStubMaker(const IID& iid);

}  // namespace zv::ipc
