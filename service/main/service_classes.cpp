#include "service/main/service_classes.h"

#include "common/guids.h"
#include "platform/log.h"
#include "service/db/zv_db_util.h"

namespace zv {

#ifdef ZV_HAVE_AGENT
HRESULT CreateZvRecAgent(const IID& iid, void** ppv);
#endif
#ifdef ZV_HAVE_CONFIG
void RunServiceStartupChecks();
#endif

void RegisterServiceClasses(ipc::ObjectServer& server) {
  server.RegisterClass(CLSID_ZvDBUtil, CreateZvDBUtil);
#ifdef ZV_HAVE_AGENT
  server.RegisterClass(CLSID_ZvRecAgent, CreateZvRecAgent);
#endif
}

void RunStartupChecks() {
#ifdef ZV_HAVE_CONFIG
  RunServiceStartupChecks();
#else
  CommonLog().Log(kLogInfo, "No HTTP client in this build: startup checks skipped");
#endif
}

}  // namespace zv
