// Lets the private test bus start the UrlCourier program of this build.
#pragma once

#include <cstdlib>
#include <fstream>
#include <string>

namespace zv::test_env {

// Writes the activation file into the bus's folder; false outside
// scripts/with-bus or CTest.
inline bool InstallCourierActivation() {
  const char* services = std::getenv("ZV_DBUS_SERVICES");
  const char* bin = std::getenv("ZV_BIN_DIR");
  if (!services || !bin) return false;
  std::ofstream(std::string(services) + "/org.zorvan.UrlCourier.service")
      << "[D-BUS Service]\nName=org.zorvan.UrlCourier\nExec=" << bin << "/UrlCourier -Embedding\n";
  return true;
}

}  // namespace zv::test_env
