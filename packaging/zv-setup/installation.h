// Registration of an installed home directory: the registry values every
// program reads, the folders and the database a fresh home needs, and the
// bus activation files of the two local servers.
#pragma once

#include <string>
#include <vector>

namespace zv {

struct SetupOptions {
  std::string home;           // the installation's folder; must exist
  std::string dbus_services;  // folder of the bus activation files
};

struct SetupReport {
  std::string home;             // as written into the registry
  std::string installation_id;  // kept from an earlier run or new
  bool id_created = false;
  std::vector<std::string> created;  // folders and files made by this run
};

// The longest home path that fits the 260-byte path fields with their
// terminator.
inline constexpr std::size_t kMaxHomeBytes = 259;

// The home as it is stored: absolute, normalised, without a trailing '/'.
std::string NormalizeHome(const std::string& home);

// Registers the home; running it again changes nothing that is already
// right and keeps the installation's identity. Returns false and `*error`
// when something could not be done.
bool RegisterInstallation(const SetupOptions& options, SetupReport* report, std::string* error);

// Removes the registry key of the installation and the activation files.
// Parts that are already gone count as removed.
bool UnregisterInstallation(const std::string& dbus_services, std::string* error);

}  // namespace zv
