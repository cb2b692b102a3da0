// A connection point for one outgoing interface: it keeps the sinks that
// clients advise and refuses a sink that does not give that interface.
#pragma once

#include <map>
#include <mutex>

#include "common/interfaces.h"

namespace zv {

class ConnectionPoint : public IConnectionPoint, public RefCounted {
 public:
  // `container` is kept alive by the point (reference held).
  ConnectionPoint(IUnknown* container, const IID& outgoing);

  HRESULT QueryInterface(const IID& iid, void** ppv) override;
  std::uint32_t AddRef() override { return AddRefImpl(); }
  std::uint32_t Release() override { return ReleaseImpl(); }

  HRESULT GetConnectionInterface(IID* piid) override;
  HRESULT Advise(IUnknown* sink, UI4* pdwCookie) override;
  HRESULT Unadvise(UI4 dwCookie) override;
  HRESULT EnumConnections(std::vector<CONNECTDATA>* connections) override;

 private:
  ~ConnectionPoint() override;
  ComPtr<IUnknown> container_;
  IID outgoing_;
  std::mutex mu_;
  std::map<UI4, IUnknown*> sinks_;  // each holds one reference
  UI4 next_cookie_ = 1;
};

}  // namespace zv
