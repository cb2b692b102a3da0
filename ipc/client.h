// Client side of the generic call mechanism: creating objects in a local
// server (started by bus activation when it is not running) and calling
// their methods through proxies.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "com/unknown.h"
#include "ipc/marshal.h"

struct sd_bus;

namespace zv::ipc {

// One bus connection for outgoing calls; calls from several threads take
// turns on it.
class ClientBus {
 public:
  // The process's shared connection, made on first use; nullptr without a bus.
  static std::shared_ptr<ClientBus> Default();
  // A connection of the calling thread's own, for calls that may wait long
  // (a window's handler) and must not hold up the other threads' calls.
  static std::shared_ptr<ClientBus> ForThisThread();
  static std::shared_ptr<ClientBus> Connect();
  ~ClientBus();
  ClientBus(const ClientBus&) = delete;
  ClientBus& operator=(const ClientBus&) = delete;

  sd_bus* bus() { return bus_; }
  std::mutex& mutex() { return mu_; }

 private:
  explicit ClientBus(sd_bus* bus) : bus_(bus) {}
  sd_bus* bus_;
  std::mutex mu_;
};

// Maps a failed bus call (negative errno and error name) to an HRESULT.
HRESULT HResultFromBusError(int r, const char* error_name);

// One remote reference to an exported object; dropped (Release on the
// server) when destroyed.
class RemoteObject {
 public:
  RemoteObject(std::shared_ptr<ClientBus> bus, std::string peer, std::string path)
      : bus_(std::move(bus)), peer_(std::move(peer)), path_(std::move(path)) {}
  ~RemoteObject();
  RemoteObject(const RemoteObject&) = delete;
  RemoteObject& operator=(const RemoteObject&) = delete;

  // Calls method `slot` of interface `iid`. The HRESULT is the method's, or
  // a transport failure (RPC_E_DISCONNECTED when the server is gone).
  HRESULT Invoke(const IID& iid, std::uint32_t slot, ByteWriter& in, std::vector<std::uint8_t>* out,
                 std::vector<UniqueFd>* out_fds);
  // Asks the server for interface `iid`; on success it has added a remote
  // reference that a new RemoteObject for the same path must own.
  HRESULT QueryInterface(const IID& iid);

  const std::shared_ptr<ClientBus>& client_bus() const { return bus_; }
  const std::string& peer() const { return peer_; }
  const std::string& path() const { return path_; }

  // The time a call may take before it fails with RPC_E_TIMEOUT: the
  // process-wide default (10 minutes), or this object's own.
  static void SetCallTimeout(std::chrono::milliseconds t);
  void SetOwnCallTimeout(std::chrono::milliseconds t) {
    own_timeout_usec_ = static_cast<std::uint64_t>(t.count()) * 1000u;
  }

 private:
  std::shared_ptr<ClientBus> bus_;
  std::string peer_;  // the server's unique bus name
  std::string path_;
  std::uint64_t own_timeout_usec_ = 0;  // 0: the process-wide default
};

// Makes the proxy of interface `iid` over `remote` (one reference).
using ProxyMaker = std::function<IUnknown*(std::unique_ptr<RemoteObject> remote)>;
void RegisterProxyMaker(const IID& iid, ProxyMaker maker);
ProxyMaker FindProxyMaker(const IID& iid);

// Creates an object of `clsid` in the server that owns `bus_name`, starting
// it through bus activation when needed, and gives its proxy for `iid`.
HRESULT CreateRemoteInstance(const std::string& bus_name, const CLSID& clsid, const IID& iid,
                             void** ppv);

// True when a connection owns `bus_name` on the session bus.
bool NameHasOwner(const std::string& bus_name);
// Process id of the connection that owns `bus_name`, or -1.
int NameOwnerPid(const std::string& bus_name);

// Sets variables in the environment of the programs the bus starts on
// demand (the bus's activation environment).
bool UpdateActivationEnvironment(const std::vector<std::pair<std::string, std::string>>& vars);

// The bus names of the classes served out of process, and the activator that
// CoCreateInstance uses for them.
void InstallLocalServerActivator();

// Common base of the generated proxies: local reference count, remote
// QueryInterface for other interfaces of the same object.
template <class I>
class Proxy : public I, public RefCounted {
 public:
  Proxy(std::unique_ptr<RemoteObject> remote, const IID& iid) : remote_(std::move(remote)), iid_(iid) {}

  HRESULT QueryInterface(const IID& iid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (iid == iid_ || iid == IID_IUnknown) {
      AddRef();
      *ppv = static_cast<I*>(this);
      return S_OK;
    }
    return RemoteQueryInterface(*remote_, iid, ppv);
  }
  std::uint32_t AddRef() override { return AddRefImpl(); }
  std::uint32_t Release() override { return ReleaseImpl(); }

 protected:
  HRESULT Call(std::uint32_t slot, ByteWriter& in, std::vector<std::uint8_t>* out,
               std::vector<UniqueFd>* fds) {
    return remote_->Invoke(iid_, slot, in, out, fds);
  }
  RemoteObject& remote() { return *remote_; }

 private:
  static HRESULT RemoteQueryInterface(RemoteObject& r, const IID& iid, void** ppv);
  std::unique_ptr<RemoteObject> remote_;
  IID iid_;
};

HRESULT RemoteQueryInterfaceImpl(RemoteObject& r, const IID& iid, void** ppv);

template <class I>
HRESULT Proxy<I>::RemoteQueryInterface(RemoteObject& r, const IID& iid, void** ppv) {
  return RemoteQueryInterfaceImpl(r, iid, ppv);
}

}  // namespace zv::ipc
