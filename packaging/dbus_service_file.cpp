/*
 * Writes and removes session-bus activation files. Writing checks the bus name (it also becomes
 * the file name), refuses an empty program or any argument with a line break, quotes each argument
 * for the Exec line, creates the directory and replaces the file with mode 0644 through
 * ReplaceFile. Removing checks the name the same way; std::filesystem::remove with an error_code
 * reports no error for a missing file, so a second removal succeeds.
 */
#include "packaging/dbus_service_file.h"

#include <filesystem>

#include "platform/atomic_file.h"
#include "platform/paths.h"

namespace zv {

namespace {

void SetError(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

// A well-formed bus name (no unique ":" names): two or more dot-separated
// elements of [A-Za-z0-9_-], none empty or starting with a digit. It is also
// a safe file name.
bool ValidBusName(const std::string& name) {
  // The bus limit on name length is 255 characters.
  if (name.empty() || name.size() > 255) return false;
  std::size_t elements = 0, len = 0;
  // The loop runs to i == size so the last element is closed like the others. "org.x" closes "org"
  // at the dot and "x" at the end, which makes 2 elements.
  for (std::size_t i = 0; i <= name.size(); ++i) {
    if (i == name.size() || name[i] == '.') {
      if (len == 0) return false;
      ++elements;
      len = 0;
      continue;
    }
    char c = name[i];
    bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '-';
    bool digit = c >= '0' && c <= '9';
    // A digit is accepted only after an element's first character, so "org.9x" fails.
    if (!letter && !(digit && len > 0)) return false;
    ++len;
  }
  return elements >= 2;
}

bool NeedsQuotes(const std::string& arg) {
  // An empty argument must be written as '' so it still counts as an argument.
  if (arg.empty()) return true;
  for (char c : arg) {
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                 std::string_view("_-./:=+,@%").find(c) != std::string_view::npos ||
                 static_cast<unsigned char>(c) >= 0x80;
    if (!plain) return true;
  }
  return false;
}

// Single quotes keep everything literal; a quote itself is closed, escaped
// and reopened ('\'').
std::string Quote(const std::string& arg) {
  if (!NeedsQuotes(arg)) return arg;
  std::string out = "'";
  // For example, it's becomes 'it'\''s'.
  for (char c : arg) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace

std::string DefaultDbusServiceDirectory() { return XdgDataHome() + "/dbus-1/services"; }

std::string DbusServiceFilePath(const std::string& dir, const std::string& bus_name) {
  return JoinPath(dir, bus_name + ".service");
}

bool WriteDbusServiceFile(const std::string& dir, const std::string& bus_name,
                          const std::vector<std::string>& argv, std::string* error) {
  if (!ValidBusName(bus_name)) {
    SetError(error, "not a bus name: " + bus_name);
    return false;
  }
  if (argv.empty() || argv[0].empty()) {
    SetError(error, "no program for " + bus_name);
    return false;
  }
  std::string exec;
  for (const auto& arg : argv) {
    // A line break would end the Exec line early.
    if (arg.find_first_of("\r\n") != std::string::npos) {
      SetError(error, "a line break cannot stand in an Exec line: " + arg);
      return false;
    }
    exec += (exec.empty() ? "" : " ") + Quote(arg);
  }
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    SetError(error, "cannot create " + dir + ": " + ec.message());
    return false;
  }
  std::string text = "[D-BUS Service]\nName=" + bus_name + "\nExec=" + exec + "\n";
  return ReplaceFile(DbusServiceFilePath(dir, bus_name), text, 0644, error);
}

bool RemoveDbusServiceFile(const std::string& dir, const std::string& bus_name,
                           std::string* error) {
  if (!ValidBusName(bus_name)) {
    SetError(error, "not a bus name: " + bus_name);
    return false;
  }
  std::error_code ec;
  std::filesystem::remove(DbusServiceFilePath(dir, bus_name), ec);
  if (ec) SetError(error, "cannot remove " + DbusServiceFilePath(dir, bus_name) + ": " + ec.message());
  return !ec;
}

}  // namespace zv
