// UrlCourier: the HTTP component's server program, started by bus
// activation ("-Embedding") or by hand; "/RegServer" and "/UnregServer"
// write or remove its activation file.
#include <string>
#include <vector>

#include "http_component/server_main.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  switch (zv::http::ParseCommandLine(args)) {
    case zv::http::Command::kRegister: return zv::http::RegisterServer(true);
    case zv::http::Command::kUnregister: return zv::http::RegisterServer(false);
    case zv::http::Command::kServe: break;
  }
  return zv::http::Serve();
}
