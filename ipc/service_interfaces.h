// Proxies and stubs of the service's interfaces: IZvDBUtil, IZvRecAgent,
// IConnectionPointContainer and IConnectionPoint.
#pragma once

namespace zv::ipc {

// Registers the proxy makers (client side) and stub makers (server side).
// Safe to call more than once.
void RegisterServiceInterfaces();

}  // namespace zv::ipc
