// zv-server --catalog FILE --listen HOST:PORT [--daily-limit N] [--reports FILE]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "extract_tool/decode/ffmpeg_log.h"
#include "platform/stop_signal.h"
#include "tools/zv-server/reco_server.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "Usage: zv-server --catalog FILE --listen HOST:PORT [--daily-limit N] [--reports FILE]\n");
  return 2;
}

}  // namespace

// Returns 2 with usage text for a bad command line, 1 when the server cannot start, and 0 after a
// stop signal.
int main(int argc, char** argv) {
  zv::BlockStopSignals();
  zv::SetFfmpegLogFile(nullptr);
  zv::ServerOptions o;
  std::string listen;
  // Every option takes a value. An option left without one at the end, or an unknown option,
  // prints the usage.
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (i + 1 >= argc) return Usage();
    std::string v = argv[++i];
    if (a == "--catalog") o.catalog = v;
    else if (a == "--listen") listen = v;
    else if (a == "--reports") o.reports = v;
    else if (a == "--daily-limit") o.daily_limit = std::atoi(v.c_str());
    else return Usage();
  }
  // The last colon splits host and port, so "::1:8080" gives host "::1" and port 8080.
  std::size_t colon = listen.rfind(':');
  if (o.catalog.empty() || colon == std::string::npos) return Usage();
  o.host = listen.substr(0, colon);
  // Digits that do not parse give 0, which the server takes as any free port.
  o.port = std::atoi(listen.c_str() + colon + 1);
  if (o.host.empty() || o.port < 0 || o.port > 65535) return Usage();
  zv::RecoServer server(o);
  std::string error;
  if (!server.Start(&error)) {
    std::fprintf(stderr, "zv-server: %s\n", error.c_str());
    return 1;
  }
  // Address shows the port actually bound. Flushing makes the line visible at once even when
  // stdout is a pipe.
  std::printf("zv-server: listening on %s\n", server.Address().c_str());
  std::fflush(stdout);
  zv::WaitForStopSignal();
  // Stop halts the HTTP loop and joins its thread before the catalogue is released.
  server.Stop();
  return 0;
}
