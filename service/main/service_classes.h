// What the service serves and runs at start-up; kept apart so the start-up
// logic does not depend on how each class is built.
#pragma once

#include "ipc/server.h"

namespace zv {

void RegisterServiceClasses(ipc::ObjectServer& server);
// The connection check, server list refresh and updater start of the
// start-up thread.
void RunStartupChecks();

}  // namespace zv
