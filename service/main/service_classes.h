// The classes the service serves; kept apart so the start-up logic does not
// depend on how each class is built.
#pragma once

#include "ipc/server.h"

namespace zv {

void RegisterServiceClasses(ipc::ObjectServer& server);

}  // namespace zv
