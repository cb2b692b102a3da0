/*
 * Client side of the bus object mechanism. It connects to the session bus, creates remote objects
 * through a server's factory, and forwards each proxy call as an Invoke message to the object path
 * the server returned. A table maps interface ids to ProxyMaker functions that wrap a RemoteObject
 * in a typed proxy; creation and QueryInterface both need a maker for the asked IID. Every bus
 * call holds its ClientBus mutex for the whole round trip, so calls on one connection never
 * overlap.
 */
#include "ipc/client.h"

#include <systemd/sd-bus.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <map>
#include <thread>

#include "com/activation.h"
#include "com/guid_text.h"
#include "ipc/bus_message.h"
#include "ipc/wire.h"

namespace zv::ipc {
namespace {

// Ten minutes, 600,000,000 µs. It applies to each RemoteObject whose own timeout is zero.
std::atomic<std::uint64_t> g_call_timeout_usec{10ull * 60 * 1000 * 1000};

std::mutex g_makers_mu;
// A function-local static, so registrations made during static initialisation find the map already
// built.
std::map<std::string, ProxyMaker>& Makers() {
  static std::map<std::string, ProxyMaker> m;
  return m;
}

struct MessageRef {
  sd_bus_message* m = nullptr;
  ~MessageRef() { sd_bus_message_unref(m); }
};

struct ErrorRef {
  sd_bus_error e = SD_BUS_ERROR_NULL;
  ~ErrorRef() { sd_bus_error_free(&e); }
};

}  // namespace

std::shared_ptr<ClientBus> ClientBus::Connect() {
  sd_bus* bus = nullptr;
  if (sd_bus_open_user(&bus) < 0) return nullptr;
  return std::shared_ptr<ClientBus>(new ClientBus(bus));
}

// One connection shared by the whole process, guarded by `mu` and made again in a child after
// fork.
std::shared_ptr<ClientBus> ClientBus::Default() {
  static std::mutex mu;
  static std::shared_ptr<ClientBus> shared;
  static pid_t owner = 0;
  std::lock_guard lk(mu);
  if (shared && owner != ::getpid()) {
    // A connection does not survive fork: the child makes its own and
    // leaves the parent's alone.
    new std::shared_ptr<ClientBus>(std::move(shared));
    shared.reset();
  }
  if (!shared) {
    shared = Connect();
    owner = ::getpid();
  }
  return shared;
}

// Same fork rule as Default, but one connection per thread, so thread_local storage needs no lock.
std::shared_ptr<ClientBus> ClientBus::ForThisThread() {
  thread_local std::shared_ptr<ClientBus> mine;
  thread_local pid_t owner = 0;
  if (mine && owner != ::getpid()) {
    new std::shared_ptr<ClientBus>(std::move(mine));  // not ours after fork
    mine.reset();
  }
  if (!mine) {
    mine = Connect();
    owner = ::getpid();
  }
  return mine;
}

ClientBus::~ClientBus() { sd_bus_flush_close_unref(bus_); }

HRESULT HResultFromBusError(int r, const char* name) {
  if (name) {
    if (!std::strcmp(name, SD_BUS_ERROR_SERVICE_UNKNOWN) ||
        !std::strcmp(name, SD_BUS_ERROR_NAME_HAS_NO_OWNER))
      return RPC_E_DISCONNECTED;
    // The 32 characters are exactly "org.freedesktop.DBus.Error.Spawn", so every Spawn.* error
    // maps here.
    if (!std::strncmp(name, "org.freedesktop.DBus.Error.Spawn", 32)) return CO_E_SERVER_EXEC_FAILURE;
    // Example: NoReply with r == -ETIMEDOUT gives RPC_E_TIMEOUT; with any other r it gives
    // RPC_E_DISCONNECTED.
    if (!std::strcmp(name, SD_BUS_ERROR_NO_REPLY) || !std::strcmp(name, SD_BUS_ERROR_TIMEOUT))
      return r == -ETIMEDOUT ? RPC_E_TIMEOUT : RPC_E_DISCONNECTED;
    if (!std::strcmp(name, SD_BUS_ERROR_UNKNOWN_OBJECT)) return RPC_E_DISCONNECTED;
    if (!std::strcmp(name, SD_BUS_ERROR_INVALID_ARGS)) return E_INVALIDARG;
  }
  if (r == -ETIMEDOUT) return RPC_E_TIMEOUT;
  if (r == -ENOTCONN || r == -ECONNRESET) return RPC_E_DISCONNECTED;
  return E_FAIL;
}

void RemoteObject::SetCallTimeout(std::chrono::milliseconds t) {
  // Example: 30 s is stored as 30,000,000 µs. It affects calls started afterwards on every thread.
  g_call_timeout_usec = static_cast<std::uint64_t>(t.count()) * 1000u;
}

RemoteObject::~RemoteObject() {
  // Fire and forget: the server also drops our objects when we disconnect.
  std::lock_guard lk(bus_->mutex());
  MessageRef m;
  if (sd_bus_message_new_method_call(bus_->bus(), &m.m, peer_.c_str(), path_.c_str(),
                                     kObjectInterface, "Release") >= 0) {
    // No reply is awaited, and the flush sends the message before the destructor returns.
    sd_bus_message_set_expect_reply(m.m, 0);
    sd_bus_send(bus_->bus(), m.m, nullptr);
    sd_bus_flush(bus_->bus());
  }
}

HRESULT RemoteObject::Invoke(const IID& iid, std::uint32_t slot, ByteWriter& in,
                             std::vector<std::uint8_t>* out, std::vector<UniqueFd>* out_fds) {
  std::lock_guard lk(bus_->mutex());
  MessageRef call, reply;
  ErrorRef err;
  std::string iid_text = GuidToString(iid);
  int r = sd_bus_message_new_method_call(bus_->bus(), &call.m, peer_.c_str(), path_.c_str(),
                                         kObjectInterface, "Invoke");
  if (r >= 0) r = sd_bus_message_append(call.m, "su", iid_text.c_str(), slot);
  if (r >= 0) r = AppendPayload(call.m, in);
  // Any failure while building the message is reported as E_OUTOFMEMORY.
  if (r < 0) return E_OUTOFMEMORY;
  r = sd_bus_call(bus_->bus(), call.m, own_timeout_usec_ ? own_timeout_usec_ : g_call_timeout_usec.load(),
                  &err.e, &reply.m);
  if (r < 0) return HResultFromBusError(r, err.e.name);
  std::int32_t hr = E_FAIL;
  std::vector<std::uint8_t> bytes;
  std::vector<UniqueFd> fds;
  // A reply without the "i" + "ay" + "ah" shape gives RPC_E_SERVERFAULT and leaves `out` and
  // `out_fds` untouched.
  if (sd_bus_message_read(reply.m, "i", &hr) < 0 || ReadPayload(reply.m, &bytes, &fds) < 0)
    return RPC_E_SERVERFAULT;
  if (out) *out = std::move(bytes);
  if (out_fds) *out_fds = std::move(fds);
  // The server's own result. Outputs are filled even when it is a failure code.
  return hr;
}

HRESULT RemoteObject::QueryInterface(const IID& iid) {
  std::lock_guard lk(bus_->mutex());
  MessageRef reply;
  ErrorRef err;
  std::string iid_text = GuidToString(iid);
  int r = sd_bus_call_method(bus_->bus(), peer_.c_str(), path_.c_str(), kObjectInterface,
                             "QueryInterface", &err.e, &reply.m, "s", iid_text.c_str());
  if (r < 0) return HResultFromBusError(r, err.e.name);
  std::int32_t hr = E_FAIL;
  if (sd_bus_message_read(reply.m, "i", &hr) < 0) return RPC_E_SERVERFAULT;
  return hr;
}

void RegisterProxyMaker(const IID& iid, ProxyMaker maker) {
  std::lock_guard lk(g_makers_mu);
  Makers()[GuidToString(iid)] = std::move(maker);
}

ProxyMaker FindProxyMaker(const IID& iid) {
  std::lock_guard lk(g_makers_mu);
  auto it = Makers().find(GuidToString(iid));
  return it == Makers().end() ? ProxyMaker{} : it->second;
}

// The server is asked first. On success a second RemoteObject on the same connection, peer and
// path is wrapped, and each RemoteObject sends its own Release when destroyed.
HRESULT RemoteQueryInterfaceImpl(RemoteObject& r, const IID& iid, void** ppv) {
  ProxyMaker maker = FindProxyMaker(iid);
  if (!maker) return E_NOINTERFACE;
  HRESULT hr = r.QueryInterface(iid);
  if (FAILED(hr)) return hr;
  *ppv = maker(std::make_unique<RemoteObject>(r.client_bus(), r.peer(), r.path()));
  return *ppv ? S_OK : E_OUTOFMEMORY;
}

namespace {

// One creation request. `*retry` is set when the server was going away
// while we asked, so that asking again starts a fresh one.
HRESULT TryCreate(ClientBus& cb, const std::string& bus_name, const std::string& clsid,
                  const std::string& iid, std::string* peer, std::string* path, bool* retry) {
  std::lock_guard lk(cb.mutex());
  MessageRef reply;
  ErrorRef err;
  *retry = false;
  int r = sd_bus_call_method(cb.bus(), bus_name.c_str(), kFactoryPath, kFactoryInterface,
                             "CreateInstance", &err.e, &reply.m, "ss", clsid.c_str(), iid.c_str());
  if (r < 0) {
    const char* name = err.e.name ? err.e.name : "";
    *retry = !std::strcmp(name, SD_BUS_ERROR_NO_REPLY) ||
             !std::strcmp(name, SD_BUS_ERROR_UNKNOWN_OBJECT) ||
             !std::strcmp(name, SD_BUS_ERROR_UNKNOWN_METHOD) ||
             !std::strcmp(name, SD_BUS_ERROR_NAME_HAS_NO_OWNER);
    // No activation entry for the name, so the class counts as not registered, and no retry
    // follows.
    if (!std::strcmp(name, SD_BUS_ERROR_SERVICE_UNKNOWN)) return REGDB_E_CLASSNOTREG;
    return HResultFromBusError(r, err.e.name);
  }
  std::int32_t hr = E_FAIL;
  const char* p = nullptr;
  if (sd_bus_message_read(reply.m, "is", &hr, &p) < 0) return RPC_E_SERVERFAULT;
  const char* sender = sd_bus_message_get_sender(reply.m);
  *peer = sender ? sender : bus_name;
  *path = p ? p : "";
  return hr;
}

}  // namespace

HRESULT CreateRemoteInstance(const std::string& bus_name, const CLSID& clsid, const IID& iid,
                             void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  ProxyMaker maker = FindProxyMaker(iid);
  if (!maker) return E_NOINTERFACE;
  auto cb = ClientBus::Default();
  if (!cb) return CO_E_SERVER_EXEC_FAILURE;
  std::string peer, path;
  HRESULT hr = E_FAIL;
  // At most 5 attempts, with sleeps of 100, 200, 300, 400 and 500 ms after each retry request, at
  // most 1500 ms in all.
  for (int attempt = 0; attempt < 5; ++attempt) {
    bool retry = false;
    hr = TryCreate(*cb, bus_name, GuidToString(clsid), GuidToString(iid), &peer, &path, &retry);
    if (!retry) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100 * (attempt + 1)));
  }
  // `*ppv` stays null on failure because it was cleared above.
  if (FAILED(hr)) return hr;
  *ppv = maker(std::make_unique<RemoteObject>(cb, peer, path));
  return *ppv ? S_OK : E_OUTOFMEMORY;
}

bool NameHasOwner(const std::string& bus_name) {
  auto cb = ClientBus::Default();
  if (!cb) return false;
  std::lock_guard lk(cb->mutex());
  sd_bus_message* reply = nullptr;
  sd_bus_error err = SD_BUS_ERROR_NULL;
  int has = 0;
  if (sd_bus_call_method(cb->bus(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                         "org.freedesktop.DBus", "NameHasOwner", &err, &reply, "s",
                         bus_name.c_str()) >= 0)
    sd_bus_message_read(reply, "b", &has);
  sd_bus_message_unref(reply);
  sd_bus_error_free(&err);
  return has != 0;
}

int NameOwnerPid(const std::string& bus_name) {
  auto cb = ClientBus::Default();
  if (!cb) return -1;
  std::lock_guard lk(cb->mutex());
  sd_bus_message* reply = nullptr;
  sd_bus_error err = SD_BUS_ERROR_NULL;
  std::uint32_t pid = 0;
  int r = sd_bus_call_method(cb->bus(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                             "org.freedesktop.DBus", "GetConnectionUnixProcessID", &err, &reply, "s",
                             bus_name.c_str());
  if (r >= 0 && sd_bus_message_read(reply, "u", &pid) < 0) pid = 0;
  sd_bus_message_unref(reply);
  sd_bus_error_free(&err);
  // Both failure and a pid of 0 come back as -1.
  return pid ? static_cast<int>(pid) : -1;
}

bool UpdateActivationEnvironment(const std::vector<std::pair<std::string, std::string>>& vars) {
  auto cb = ClientBus::Default();
  if (!cb) return false;
  std::lock_guard lk(cb->mutex());
  sd_bus_message *call = nullptr, *reply = nullptr;
  sd_bus_error err = SD_BUS_ERROR_NULL;
  int r = sd_bus_message_new_method_call(cb->bus(), &call, "org.freedesktop.DBus",
                                         "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                         "UpdateActivationEnvironment");
  if (r >= 0) r = sd_bus_message_open_container(call, 'a', "{ss}");
  for (const auto& [k, v] : vars)
    if (r >= 0) r = sd_bus_message_append(call, "{ss}", k.c_str(), v.c_str());
  if (r >= 0) r = sd_bus_message_close_container(call);
  // A timeout of 0 makes sd-bus use its default call timeout. The variables apply to processes the
  // bus starts afterwards.
  if (r >= 0) r = sd_bus_call(cb->bus(), call, 0, &err, &reply);
  sd_bus_message_unref(call);
  sd_bus_message_unref(reply);
  sd_bus_error_free(&err);
  return r >= 0;
}

void InstallLocalServerActivator() {
  SetLocalServerActivator([](const CLSID& clsid, const IID& iid, void** ppv) -> HRESULT {
    // Routes by CLSID: these two classes go to the service bus name, CHttpHandle to the HTTP
    // server, and any other class gets REGDB_E_CLASSNOTREG.
    if (clsid == CLSID_ZvDBUtil || clsid == CLSID_ZvRecAgent)
      return CreateRemoteInstance(kServiceBusName, clsid, iid, ppv);
    if (clsid == CLSID_CHttpHandle) return CreateRemoteInstance(kHttpBusName, clsid, iid, ppv);
    return REGDB_E_CLASSNOTREG;
  });
}

}  // namespace zv::ipc
