/*
 * Records an installation's home in the registry and prepares that home. RegisterInstallation
 * normalises and checks the path, then runs a chain of Ensure steps that stop at the first failure
 * and fill *error. Each step leaves state that is already right alone, so a rerun keeps the
 * installation id and any existing source value. Folders and a database made by the run are listed
 * in the SetupReport. UnregisterInstallation deletes the registry key and both bus activation
 * files, and an absent key counts as done.
 */
#include "packaging/zv-setup/installation.h"

#include <filesystem>

#include "common/home_layout.h"
#include "common/registry_names.h"
#include "ipc/wire.h"
#include "packaging/dbus_service_file.h"
#include "platform/paths.h"
#include "platform/random.h"
#include "platform/registry.h"
#include "service/db/schema.h"

namespace zv {

namespace {

namespace fs = std::filesystem;

// Written as the install source only when no source value exists yet.
constexpr char kInstallSource[] = "linux-setup";
constexpr std::size_t kIdMaxBytes = 64;

std::string ZorvanKey() { return std::string(reg::kHive) + "\\" + reg::kZorvanKey; }

// Accepts only decimal digits, 1 to 63 bytes, with no leading zero: "42" passes, while "042", ""
// and "4a" fail. The 64-byte bound matches the buffer size passed to RegReadString.
bool IsInstallationId(const std::string& id) {
  if (id.empty() || id.size() >= kIdMaxBytes || id[0] == '0') return false;
  for (char c : id)
    if (c < '0' || c > '9') return false;
  return true;
}

// Every value goes under the same key; on failure *error names the value and the registry
// directory.
bool Write(const char* value, const std::string& data, std::string* error) {
  if (RegWriteString(ZorvanKey(), value, data) == RegResult::kOk) return true;
  *error = std::string("cannot write ") + value + " into the registry at " + RegistryDirectory();
  return false;
}

// Keeps a valid identity from an earlier run; an absent or garbled one is
// replaced, since the servers could not tell the installation by it.
bool EnsureInstallationId(SetupReport* report, std::string* error) {
  std::string id;
  if (RegReadString(ZorvanKey(), reg::kInstallationIdValue, &id, kIdMaxBytes) == RegResult::kOk &&
      IsInstallationId(id)) {
    report->installation_id = id;
    return true;
  }
  // Up to 2^53 - 1: a number every server-side parser reads exactly.
  auto n = RandomNumber((std::uint64_t{1} << 53) - 1);
  if (!n) {
    *error = "cannot read random bytes for the installation id";
    return false;
  }
  report->installation_id = std::to_string(*n);
  // main prints the id followed by "(new)" when this is set.
  report->id_created = true;
  return Write(reg::kInstallationIdValue, report->installation_id, error);
}

bool EnsureInstallSource(std::string* error) {
  std::string source;
  // Any existing source value is kept, whatever its content.
  if (RegReadString(ZorvanKey(), reg::kInstallSourceValue, &source, kIdMaxBytes) == RegResult::kOk)
    return true;
  return Write(reg::kInstallSourceValue, kInstallSource, error);
}

// A folder spelt differently on disk ("data/") is used as it is rather
// than doubled.
bool EnsureFolder(const std::string& home, const char* name, SetupReport* report,
                  std::string* error) {
  std::string dir = ResolvePath(JoinPath(home, name));
  std::error_code ec;
  // An existing directory counts as success and is not reported as created.
  if (fs::is_directory(dir, ec)) return true;
  // A false return from create_directories with no error code is also treated as failure; the
  // message then has an empty reason.
  if (!fs::create_directories(dir, ec) || ec) {
    *error = "cannot create " + dir + ": " + ec.message();
    return false;
  }
  report->created.push_back(dir);
  return true;
}

bool EnsureDatabase(const std::string& home, SetupReport* report, std::string* error) {
  std::string path = ResolvePath(JoinPath(home, home::kDatabase));
  std::error_code ec;
  // This is checked before CreateSongDatabase, which is called whether or not the file exists, so
  // the report lists the database only when this run made it.
  bool existed = fs::exists(path, ec);
  std::string why;
  if (!CreateSongDatabase(path, &why)) {
    *error = "cannot create the song database " + path + (why.empty() ? "" : ": " + why);
    return false;
  }
  if (!existed) report->created.push_back(path);
  return true;
}

bool WriteServiceFiles(const std::string& home, const std::string& dir, std::string* error) {
  // Pairs each local server's bus name with its program in the home; the activation file launches
  // that program with -Embedding.
  const std::pair<const char*, const char*> servers[] = {
      {ipc::kServiceBusName, home::kServiceProgram},
      {ipc::kHttpBusName, home::kHttpProgram},
  };
  for (const auto& [bus_name, program] : servers) {
    std::string why;
    if (!WriteDbusServiceFile(dir, bus_name, {JoinPath(home, program), "-Embedding"}, &why)) {
      *error = "cannot write the activation file of " + std::string(bus_name) + ": " + why;
      return false;
    }
  }
  return true;
}

}  // namespace

std::string NormalizeHome(const std::string& home) {
  std::error_code ec;
  // An empty home means the current directory. lexically_normal collapses "." and ".." without
  // touching the disk, so "/opt/zv/./x/../" becomes "/opt/zv/".
  fs::path p = fs::absolute(home.empty() ? fs::path(".") : fs::path(home), ec).lexically_normal();
  std::string s = p.string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

bool RegisterInstallation(const SetupOptions& options, SetupReport* report, std::string* error) {
  *report = SetupReport{};
  report->home = NormalizeHome(options.home);
  const std::string& home = report->home;
  // A cut path would name another folder, so a longer one is refused whole.
  if (home.size() > kMaxHomeBytes) {
    *error = "the home directory path is " + std::to_string(home.size()) +
             " bytes long; at most " + std::to_string(kMaxHomeBytes) + " fit: " + home;
    return false;
  }
  std::error_code ec;
  if (!fs::is_directory(home, ec)) {
    *error = "the home directory does not exist: " + home;
    return false;
  }
  // The home value is written first. The && chain stops at the first failing step, so later
  // folders and files are not attempted, and values already written stay.
  return Write(reg::kHomeValue, home, error) && EnsureInstallationId(report, error) &&
         EnsureInstallSource(error) && EnsureFolder(home, "Data", report, error) &&
         EnsureFolder(home, home::kUpdateDir, report, error) &&
         EnsureDatabase(home, report, error) &&
         WriteServiceFiles(home, options.dbus_services, error);
}

bool UnregisterInstallation(const std::string& dbus_services, std::string* error) {
  RegResult r = RegDeleteKey(ZorvanKey());
  if (r != RegResult::kOk && r != RegResult::kNotFound) {
    *error = "cannot remove " + ZorvanKey() + " from the registry at " + RegistryDirectory();
    return false;
  }
  // These files are removed after the key; the first failed removal ends the loop with its
  // message.
  for (const char* bus_name : {ipc::kServiceBusName, ipc::kHttpBusName}) {
    std::string why;
    if (!RemoveDbusServiceFile(dbus_services, bus_name, &why)) {
      *error = why;
      return false;
    }
  }
  return true;
}

}  // namespace zv
