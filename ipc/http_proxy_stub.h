// Proxy and stub of IHttpHandle, the interface of the HTTP component.
#pragma once

namespace zv::ipc {

// Registers the proxy maker (client side) and the stub maker (server side).
// Safe to call more than once.
void RegisterHttpInterfaces();

}  // namespace zv::ipc
