/*
 * Exposes COM-style objects over sd-bus. A factory object at kFactoryPath answers CreateInstance
 * by calling a registered creator and exporting the result under a new path. One fallback handler
 * routes Invoke, QueryInterface and Release for every exported path. Each export is an Entry that
 * holds the object, the creating client's unique name, a remote reference count and per-interface
 * stubs made on first use. A NameOwnerChanged match drops a vanished client's entries, and
 * RunBlocking returns long work to the loop thread via Post.
 */
#include "ipc/server.h"

#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cstring>
#include <thread>

#include "com/guid_text.h"
#include "com/module.h"
#include "ipc/bus_message.h"
#include "ipc/wire.h"

namespace zv::ipc {

struct ObjectServer::Entry {
  ComPtr<IUnknown> object;
  std::string owner;
  // Counts the proxies the client holds. It starts at 1 for the creation's own proxy,
  // QueryInterface adds one, Release takes one away, and reaching zero drops the entry.
  std::uint32_t refs = 1;
  // Keyed by the IID text as sent in Invoke, so each interface's stub is made at most once per
  // object.
  std::map<std::string, std::unique_ptr<InterfaceStub>> stubs;  // by IID text
};

namespace {

std::map<std::string, StubMaker>& StubMakers() {
  // Built on first call, so the map exists whatever order RegisterStubMaker is first called in.
  static std::map<std::string, StubMaker> m;
  return m;
}

int FactoryHandler(sd_bus_message* m, void* userdata, sd_bus_error*);
int ObjectHandler(sd_bus_message* m, void* userdata, sd_bus_error*);
int OwnerChanged(sd_bus_message* m, void* userdata, sd_bus_error*);

}  // namespace

void RegisterStubMaker(const IID& iid, StubMaker maker) {
  StubMakers()[GuidToString(iid)] = std::move(maker);
}

StubMaker FindStubMaker(const IID& iid) {
  auto it = StubMakers().find(GuidToString(iid));
  return it == StubMakers().end() ? StubMaker{} : it->second;
}

struct ObjectServer::Slots {
  sd_bus_slot* factory = nullptr;
  sd_bus_slot* objects = nullptr;
  sd_bus_slot* watch = nullptr;
  // Unreffing a slot removes its handler or match. Null slots are ignored.
  ~Slots() {
    sd_bus_slot_unref(factory);
    sd_bus_slot_unref(objects);
    sd_bus_slot_unref(watch);
  }
};

ObjectServer::ObjectServer(BusLoop& loop) : loop_(loop), slots_(std::make_unique<Slots>()) {}

ObjectServer::~ObjectServer() {
  *alive_ = false;
  // The slots go first, so no bus handler reaches the server while the entries are dropped.
  slots_.reset();
  while (!objects_.empty()) Drop(objects_.begin()->first);
}

void ObjectServer::RegisterClass(const CLSID& clsid, ObjectCreator create) {
  classes_[GuidToString(clsid)] = std::move(create);
}

bool ObjectServer::Start(const std::string& bus_name) {
  Slots& s = *slots_;
  sd_bus* bus = loop_.bus();
  if (sd_bus_add_object(bus, &s.factory, kFactoryPath, FactoryHandler, this) < 0) return false;
  std::string prefix(kObjectPathPrefix);
  // Drops the prefix's last character, so the fallback sits at the parent of the paths Export
  // builds and receives calls to all of them.
  prefix.pop_back();
  if (sd_bus_add_fallback(bus, &s.objects, prefix.c_str(), ObjectHandler, this) < 0) return false;
  if (sd_bus_match_signal(bus, &s.watch, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                          "org.freedesktop.DBus", "NameOwnerChanged", OwnerChanged, this) < 0)
    return false;
  if (!loop_.RequestName(bus_name)) return false;
  bus_name_ = bus_name;
  return true;
}

void ObjectServer::Stop() {
  Slots& s = *slots_;
  // Only the factory slot is removed. Objects already exported are still served and their clients
  // still watched.
  s.factory = sd_bus_slot_unref(s.factory);
  if (!bus_name_.empty()) loop_.ReleaseName(bus_name_);
  bus_name_.clear();
}

std::string ObjectServer::Export(IUnknown* object, const std::string& client) {
  auto e = std::make_unique<Entry>();
  // AddRef followed by Attach gives the Entry its own reference and leaves the caller's reference
  // untouched.
  object->AddRef();
  e->object = ComPtr<IUnknown>::Attach(object);
  e->owner = client;
  // next_id_ only grows, so paths are never reused: the prefix plus "1", then "2", and so on.
  std::string path = kObjectPathPrefix + std::to_string(next_id_++);
  objects_[path] = std::move(e);
  ModuleLock();
  return path;
}

void ObjectServer::Drop(const std::string& path) {
  auto it = objects_.find(path);
  if (it == objects_.end()) return;
  // The entry is erased from the map before it is destroyed, so the map never holds an Entry that
  // is being torn down.
  auto entry = std::move(it->second);
  objects_.erase(it);
  entry.reset();  // stubs and the object go before the count drops
  ModuleUnlock();
}

void ObjectServer::DropClient(const std::string& client) {
  for (auto it = objects_.begin(); it != objects_.end();) {
    // The next iterator is taken before Drop erases the current one, so the walk stays valid.
    auto next = std::next(it);
    if (it->second->owner == client) Drop(it->first);
    it = next;
  }
}

void ObjectServer::RunBlocking(std::function<void()> work, std::function<void()> done) {
  // A weak pointer is used, so done runs only if the server still exists and its destructor has
  // not yet cleared the flag.
  std::weak_ptr<bool> alive = alive_;
  BusLoop* loop = &loop_;
  std::thread([work = std::move(work), done = std::move(done), alive, loop]() mutable {
    work();
    loop->Post([done = std::move(done), alive] {
      if (auto a = alive.lock(); a && *a) done();
    });
  }).detach();
}

namespace {

ObjectServer* Self(void* userdata) { return static_cast<ObjectServer*>(userdata); }

int FactoryHandler(sd_bus_message* m, void* userdata, sd_bus_error*) {
  if (!sd_bus_message_is_method_call(m, kFactoryInterface, "CreateInstance")) return 0;
  Self(userdata)->HandleCreate(m);
  return 1;
}

int ObjectHandler(sd_bus_message* m, void* userdata, sd_bus_error*) {
  if (sd_bus_message_is_method_call(m, kObjectInterface, "Invoke")) {
    Self(userdata)->HandleInvoke(m);
    return 1;
  }
  if (sd_bus_message_is_method_call(m, kObjectInterface, "QueryInterface")) {
    Self(userdata)->HandleQueryInterface(m);
    return 1;
  }
  if (sd_bus_message_is_method_call(m, kObjectInterface, "Release")) {
    Self(userdata)->HandleRelease(m);
    return 1;
  }
  return 0;
}

int OwnerChanged(sd_bus_message* m, void* userdata, sd_bus_error*) {
  const char *name = nullptr, *old_owner = nullptr, *new_owner = nullptr;
  if (sd_bus_message_read(m, "sss", &name, &old_owner, &new_owner) < 0) return 0;
  // Only a unique name (leading ':') losing its owner means a connection has gone. Changes to
  // well-known names are ignored.
  if (name && name[0] == ':' && (!new_owner || !*new_owner)) Self(userdata)->HandleClientGone(name);
  return 0;
}

}  // namespace

void ObjectServer::HandleClientGone(const std::string& client) { DropClient(client); }

void ObjectServer::HandleCreate(sd_bus_message* m) {
  const char *clsid = nullptr, *iid_text = nullptr;
  if (sd_bus_message_read(m, "ss", &clsid, &iid_text) < 0) {
    ReplyError(m, "org.freedesktop.DBus.Error.InvalidArgs", "expected (ss)");
    return;
  }
  HRESULT hr = CLASS_E_CLASSNOTAVAILABLE;
  std::string path;
  auto iid = GuidFromString(iid_text);
  // An invalid IID gives E_INVALIDARG. An unknown CLSID keeps CLASS_E_CLASSNOTAVAILABLE. Both
  // reply with an empty path.
  auto it = classes_.find(clsid);
  if (!iid) {
    hr = E_INVALIDARG;
  } else if (it != classes_.end()) {
    void* pv = nullptr;
    hr = it->second(*iid, &pv);
    if (SUCCEEDED(hr)) {
      // The creator gave one reference of interface `iid`; every interface
      // of these objects derives from IUnknown, so it is the object's.
      auto* unk = static_cast<IUnknown*>(pv);
      const char* sender = sd_bus_message_get_sender(m);
      path = Export(unk, sender ? sender : "");
      // Export took its own reference, so the creator's reference is released here.
      unk->Release();
    }
  }
  sd_bus_reply_method_return(m, "is", hr, path.c_str());
}

void ObjectServer::HandleQueryInterface(sd_bus_message* m) {
  const char* path = sd_bus_message_get_path(m);
  const char* iid_text = nullptr;
  auto it = objects_.find(path ? path : "");
  if (it == objects_.end() || sd_bus_message_read(m, "s", &iid_text) < 0) {
    ReplyError(m, "org.freedesktop.DBus.Error.UnknownObject", "no such object");
    return;
  }
  HRESULT hr = E_NOINTERFACE;
  auto iid = GuidFromString(iid_text);
  if (iid) {
    void* pv = nullptr;
    hr = it->second->object->QueryInterface(*iid, &pv);
    if (SUCCEEDED(hr)) {
      // The interface pointer is only needed to confirm support. The Entry already holds the
      // object.
      static_cast<IUnknown*>(pv)->Release();
      ++it->second->refs;  // the new proxy holds its own reference
    }
  }
  sd_bus_reply_method_return(m, "i", hr);
}

void ObjectServer::HandleRelease(sd_bus_message* m) {
  const char* path = sd_bus_message_get_path(m);
  auto it = objects_.find(path ? path : "");
  std::uint32_t left = 0;
  if (it != objects_.end()) {
    // Example: created (1), queried twice (3), then three Releases reach 0 and drop the entry. An
    // unknown path replies 0.
    left = --it->second->refs;
    if (left == 0) Drop(it->first);
  }
  sd_bus_reply_method_return(m, "u", left);
}

void ObjectServer::HandleInvoke(sd_bus_message* m) {
  std::string path = sd_bus_message_get_path(m) ? sd_bus_message_get_path(m) : "";
  auto it = objects_.find(path);
  if (it == objects_.end()) {
    ReplyError(m, "org.freedesktop.DBus.Error.UnknownObject", "no such object");
    return;
  }
  IncomingCall call;
  if (!ReadInvoke(m, &call)) {
    ReplyError(m, "org.freedesktop.DBus.Error.InvalidArgs", "expected (suayah)");
    return;
  }
  Entry& e = *it->second;
  auto stub_it = e.stubs.find(call.iid);
  if (stub_it == e.stubs.end()) {
    auto iid = GuidFromString(call.iid);
    StubMaker maker = iid ? FindStubMaker(*iid) : StubMaker{};
    void* pv = nullptr;
    // An invalid IID leaves maker empty, and the short-circuit stops before *iid is dereferenced.
    if (!maker || FAILED(e.object->QueryInterface(*iid, &pv))) {
      SendInvokeReply(m, E_NOINTERFACE, ByteWriter{});
      return;
    }
    auto stub = maker(static_cast<IUnknown*>(pv), *this, e.owner);
    static_cast<IUnknown*>(pv)->Release();
    stub_it = e.stubs.emplace(call.iid, std::move(stub)).first;
  }
  ByteReader in(call.args.data(), call.args.size(), &call.fds);
  // The reference keeps the message alive past this handler for a reply that may come later. The
  // callback drops the reference after replying.
  sd_bus_message_ref(m);
  // Keep the object alive while a call that answers later is in flight,
  // even when its client goes away meanwhile.
  ComPtr<IUnknown> keep = e.object;
  stub_it->second->Invoke(call.slot, in, [m, keep](HRESULT hr, ByteWriter out) {
    SendInvokeReply(m, hr, std::move(out));
    sd_bus_message_unref(m);
  });
}

}  // namespace zv::ipc
