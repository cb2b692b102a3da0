// D-Bus activation files: "<dir>/<bus name>.service" tells the session bus
// which program to start when a client asks for a name that nobody owns,
// which is how a local server is started on demand.
#pragma once

#include <string>
#include <vector>

namespace zv {

// $XDG_DATA_HOME/dbus-1/services (~/.local/share/dbus-1/services), the
// folder the session bus reads for the user's own services.
std::string DefaultDbusServiceDirectory();

// Where the file for `bus_name` lies in `dir`.
std::string DbusServiceFilePath(const std::string& dir, const std::string& bus_name);

// Writes (or replaces) the file naming `bus_name` and the command line
// `argv`, creating `dir` when missing. The Exec line quotes every argument
// that the bus's shell-like parser would otherwise split or interpret.
// Returns false (and `*error`) for a malformed bus name, an empty argv or an
// I/O failure.
bool WriteDbusServiceFile(const std::string& dir, const std::string& bus_name,
                          const std::vector<std::string>& argv, std::string* error = nullptr);

// Removes the file; a file that is not there counts as removed.
bool RemoveDbusServiceFile(const std::string& dir, const std::string& bus_name,
                           std::string* error = nullptr);

}  // namespace zv
