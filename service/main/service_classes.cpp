/*
 * Registers every class the service serves with the object server, each class id paired with the
 * function that creates its objects.
 */
#include "service/main/service_classes.h"

#include "common/guids.h"
#include "service/agent/zv_rec_agent.h"
#include "service/db/zv_db_util.h"

namespace zv {


void RegisterServiceClasses(ipc::ObjectServer& server) {
  server.RegisterClass(CLSID_ZvDBUtil, CreateZvDBUtil);
  server.RegisterClass(CLSID_ZvRecAgent, CreateZvRecAgent);
}

}  // namespace zv
