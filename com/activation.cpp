/*
 * Keeps one process-wide class registry: a GUID-keyed map of in-process creators and a single
 * local-server activator, all under one mutex. CoCreateInstance copies the chosen creator under
 * the lock and calls it after unlocking, so a creator may register classes or create objects
 * itself without deadlocking.
 */
#include "com/activation.h"

#include <cstring>
#include <map>
#include <mutex>

namespace zv {
namespace {

struct GuidLess {
  // Orders GUIDs by their raw bytes, which is enough for map lookup.
  bool operator()(const GUID& a, const GUID& b) const { return std::memcmp(&a, &b, sizeof a) < 0; }
};

struct Registry {
  std::mutex mu;
  std::map<GUID, ObjectCreator, GuidLess> inproc;
  LocalServerActivator local;
};

Registry& Classes() {
  static Registry r;
  return r;
}

}  // namespace

void RegisterInprocClass(const CLSID& clsid, ObjectCreator create) {
  std::lock_guard lk(Classes().mu);
  Classes().inproc[clsid] = std::move(create);
}

void UnregisterInprocClass(const CLSID& clsid) {
  std::lock_guard lk(Classes().mu);
  Classes().inproc.erase(clsid);
}

void SetLocalServerActivator(LocalServerActivator activator) {
  std::lock_guard lk(Classes().mu);
  Classes().local = std::move(activator);
}

HRESULT CoCreateInstance(const CLSID& clsid, unsigned context, const IID& iid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  ObjectCreator create;
  LocalServerActivator local;
  {
    std::lock_guard lk(Classes().mu);
    if (context & CLSCTX_INPROC_SERVER) {
      auto it = Classes().inproc.find(clsid);
      if (it != Classes().inproc.end()) create = it->second;
    }
    // The activator is used only when no in-process creator was found.
    if (!create && (context & CLSCTX_LOCAL_SERVER)) local = Classes().local;
  }
  if (create) return create(iid, ppv);
  if (local) return local(clsid, iid, ppv);
  return REGDB_E_CLASSNOTREG;
}

}  // namespace zv
