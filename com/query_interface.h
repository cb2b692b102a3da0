// QueryInterface from a table of the interfaces an object gives.
#pragma once

#include <initializer_list>

#include "com/unknown.h"

namespace zv {

struct InterfaceEntry {
  const IID& iid;
  IUnknown* itf;  // the object as that interface (static_cast from `this`)
};

// The entry whose id is `iid` gets one reference added and is handed out;
// any other id gives E_NOINTERFACE and a null pointer.
inline HRESULT QueryInterfaceFrom(const IID& iid, void** ppv, std::initializer_list<InterfaceEntry> entries) {
  if (!ppv) return E_POINTER;
  for (const InterfaceEntry& e : entries) {
    if (e.iid == iid) {
      e.itf->AddRef();
      *ppv = e.itf;
      return S_OK;
    }
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

}  // namespace zv
