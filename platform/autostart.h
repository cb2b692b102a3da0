// Start at log-on: an XDG autostart entry
// $XDG_CONFIG_HOME/autostart/<name>.desktop whose Exec line is the command.
#pragma once

#include <string>
#include <vector>

namespace zv {

bool SetAutostart(const std::string& name, const std::vector<std::string>& argv);
// Removing an entry that does not exist succeeds.
bool RemoveAutostart(const std::string& name);
// The argv of the entry, empty when there is none.
std::vector<std::string> GetAutostart(const std::string& name);

}  // namespace zv
