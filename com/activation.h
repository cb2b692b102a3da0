// Creating objects by class id, in-process or from a local server.
#pragma once

#include <functional>

#include "com/hresult.h"
#include "com/unknown.h"
#include "common/guids.h"

namespace zv {

enum ClassContext : unsigned {
  CLSCTX_INPROC_SERVER = 0x1,
  CLSCTX_LOCAL_SERVER = 0x4,
  CLSCTX_ALL = CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
};

// Makes a new object and gives its interface `iid` (one reference).
using ObjectCreator = std::function<HRESULT(const IID& iid, void** ppv)>;

// Registers an in-process class. A second registration of the same class
// replaces the first.
void RegisterInprocClass(const CLSID& clsid, ObjectCreator create);
void UnregisterInprocClass(const CLSID& clsid);

// The out-of-process half is supplied by the transport: it starts the server
// when needed and returns a proxy. Until one is installed, local-server
// creation fails with REGDB_E_CLASSNOTREG.
using LocalServerActivator = std::function<HRESULT(const CLSID&, const IID&, void** ppv)>;
void SetLocalServerActivator(LocalServerActivator activator);

// Every call creates a new object. With both contexts the in-process class is
// preferred. Returns REGDB_E_CLASSNOTREG when no context knows the class.
HRESULT CoCreateInstance(const CLSID& clsid, unsigned context, const IID& iid, void** ppv);

}  // namespace zv
