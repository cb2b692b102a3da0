#include "service/main/service_classes.h"

#include "common/guids.h"
#include "service/db/zv_db_util.h"

namespace zv {

#ifdef ZV_HAVE_AGENT
HRESULT CreateZvRecAgent(const IID& iid, void** ppv);
#endif

void RegisterServiceClasses(ipc::ObjectServer& server) {
  server.RegisterClass(CLSID_ZvDBUtil, CreateZvDBUtil);
#ifdef ZV_HAVE_AGENT
  server.RegisterClass(CLSID_ZvRecAgent, CreateZvRecAgent);
#endif
}

}  // namespace zv
