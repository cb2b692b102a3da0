/*
 * Connections for one outgoing interface. Advise stores, under a new cookie, the reference that
 * the sink's QueryInterface for that interface returns; Unadvise and the destructor release those
 * references. Cookies start at 1 and grow by one, and the map is guarded by mu_. The container is
 * held for the point's whole lifetime.
 */
#include "com/connection_point.h"

#include "com/query_interface.h"

namespace zv {

ConnectionPoint::ConnectionPoint(IUnknown* container, const IID& outgoing) : outgoing_(outgoing) {
  // Attach takes over a reference without adding one, so the AddRef just before it is the
  // reference the point owns.
  container->AddRef();
  container_ = ComPtr<IUnknown>::Attach(container);
}

ConnectionPoint::~ConnectionPoint() {
  for (auto& [cookie, sink] : sinks_) sink->Release();
}

HRESULT ConnectionPoint::QueryInterface(const IID& iid, void** ppv) {
  // Both ids hand out the same pointer, through the IConnectionPoint base.
  IConnectionPoint* self = this;
  return QueryInterfaceFrom(iid, ppv, {{IID_IUnknown, self}, {IID_IConnectionPoint, self}});
}

HRESULT ConnectionPoint::GetConnectionInterface(IID* piid) {
  if (!piid) return E_POINTER;
  *piid = outgoing_;
  return S_OK;
}

HRESULT ConnectionPoint::Advise(IUnknown* sink, UI4* pdwCookie) {
  if (!sink || !pdwCookie) return E_POINTER;
  *pdwCookie = 0;
  void* itf = nullptr;
  // The reference this query adds is the one the map keeps, so there is no extra AddRef.
  if (FAILED(sink->QueryInterface(outgoing_, &itf))) return CONNECT_E_CANNOTCONNECT;
  std::lock_guard lk(mu_);
  *pdwCookie = next_cookie_++;
  sinks_[*pdwCookie] = static_cast<IUnknown*>(itf);
  return S_OK;
}

HRESULT ConnectionPoint::Unadvise(UI4 dwCookie) {
  IUnknown* sink = nullptr;
  {
    std::lock_guard lk(mu_);
    auto it = sinks_.find(dwCookie);
    if (it == sinks_.end()) return CONNECT_E_NOCONNECTION;
    sink = it->second;
    sinks_.erase(it);
  }
  // The release happens after the lock is dropped, so a sink whose destruction calls back into
  // this point cannot block on mu_.
  sink->Release();
  return S_OK;
}

HRESULT ConnectionPoint::EnumConnections(std::vector<CONNECTDATA>* connections) {
  if (!connections) return E_POINTER;
  std::lock_guard lk(mu_);
  connections->clear();
  // No references are added; a listed pointer stays usable only while its connection remains.
  for (auto& [cookie, sink] : sinks_) connections->push_back({sink, cookie});
  return S_OK;
}

}  // namespace zv
