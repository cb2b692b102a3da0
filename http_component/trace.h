// The component's step trace ("log_http.txt"): discarded unless ZORVAN_LOG
// names a directory for the log channels.
#pragma once

namespace zv::http {

void Trace(const char* text);

}  // namespace zv::http
