// zv-setup: registers the installation whose folder holds this program (or
// the one given), and removes that registration with --unregister.
#include <cstdio>
#include <cstring>
#include <string>

#include "packaging/dbus_service_file.h"
#include "packaging/zv-setup/installation.h"
#include "platform/paths.h"
#include "platform/registry.h"

namespace {

// Printed to stdout for --help, and to stderr before an unexpected-argument error.
constexpr char kUsage[] =
    "Usage: zv-setup [--home DIR] [--dbus-services DIR] [--unregister]\n"
    "  --home DIR           the installation's folder (default: the folder of zv-setup)\n"
    "  --dbus-services DIR  where the bus activation files go\n"
    "                       (default: $XDG_DATA_HOME/dbus-1/services)\n"
    "  --unregister         remove the registry key and the activation files\n";

// Prefixes the program name to the message and returns exit status 1 for main to pass on.
int Fail(const std::string& message) {
  std::fprintf(stderr, "zv-setup: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  zv::SetupOptions options;
  // These defaults apply unless overridden; without --home the installation is the folder holding
  // this executable.
  options.home = zv::ExecutableDirectory();
  options.dbus_services = zv::DefaultDbusServiceDirectory();
  bool unregister = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Checked before argv[++i] is consumed, so a trailing "--home" fails instead of reading past
    // argv.
    if ((arg == "--home" || arg == "--dbus-services") && i + 1 == argc)
      return Fail(arg + " needs a folder");
    if (arg == "--home") {
      options.home = argv[++i];
    } else if (arg == "--dbus-services") {
      options.dbus_services = argv[++i];
    } else if (arg == "--unregister") {
      // Options may come in any order. Only after all are parsed does this flag pick the action,
      // and then --home is ignored.
      unregister = true;
    } else if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else {
      std::fputs(kUsage, stderr);
      return Fail("unexpected argument: " + arg);
    }
  }

  std::string error;
  if (unregister) {
    if (!zv::UnregisterInstallation(options.dbus_services, &error)) return Fail(error);
    std::printf("Unregistered; registry %s, activation files in %s removed.\n",
                zv::RegistryDirectory().c_str(), options.dbus_services.c_str());
    return 0;
  }
  zv::SetupReport report;
  if (!zv::RegisterInstallation(options, &report, &error)) return Fail(error);
  std::printf("Registered the home %s\n", report.home.c_str());
  std::printf("  registry:         %s\n", zv::RegistryDirectory().c_str());
  std::printf("  installation id:  %s%s\n", report.installation_id.c_str(),
              report.id_created ? " (new)" : "");
  std::printf("  activation files: %s\n", options.dbus_services.c_str());
  // Lists only what this run made; a rerun on a complete home prints no such lines.
  for (const auto& path : report.created) std::printf("  created:          %s\n", path.c_str());
  return 0;
}
