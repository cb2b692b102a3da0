/*
 * Writes trace lines through one LogChannel made on first use.
 */
#include "http_component/trace.h"

#include "platform/log.h"

namespace zv::http {

void Trace(const char* text) {
  static LogChannel channel("log_http.txt");
  channel.Log(kLogInfo, "%s", text);
}

}  // namespace zv::http
