// Registration of the service's classes: registry entries of the classes,
// their ProgIDs and the AppID, and the bus activation file that starts the
// service on demand.
#pragma once

#include <string>

namespace zv {

// `exe` is the service program; `dbus_dir` the activation directory.
bool RegisterServer(const std::string& exe, const std::string& dbus_dir);
bool UnregisterServer(const std::string& dbus_dir);
// $ZV_DBUS_SERVICES, else $XDG_DATA_HOME/dbus-1/services.
std::string DefaultDbusServiceDir();

}  // namespace zv
