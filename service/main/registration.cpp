/*
 * Writes and removes the service's registration: string values under HKEY_CLASSES_ROOT for the
 * AppID, the type library and each class in kClasses with its ProgIDs, plus a D-Bus service file
 * that starts the executable with -Embedding. RegisterServer chains every registry write through
 * `ok &&`, so writes stop at the first failure, yet it still writes the service file. It returns
 * true only when all writes and the rename succeed. UnregisterServer ignores the results of the
 * key deletions; only removing the service file affects its result.
 */
#include "service/main/registration.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "com/guid_text.h"
#include "common/guids.h"
#include "platform/registry.h"

namespace zv {
namespace {

constexpr char kClassesRoot[] = "HKEY_CLASSES_ROOT\\";
constexpr char kBusName[] = "org.zorvan.ZvVelmora";

struct ClassInfo {
  const CLSID* clsid;
  const char* progid;
  const char* description;
};

// Both the register and the unregister loops walk this table, so a class added here is handled by
// both.
const ClassInfo kClasses[] = {
    {&CLSID_ZvDBUtil, "ZvVelmora.ZvDBUtil", "ZvDBUtil Class"},
    {&CLSID_ZvRecAgent, "ZvVelmora.ZvRecAgent", "ZvRecAgent Class"},
};

bool Ok(RegResult r) { return r == RegResult::kOk; }

std::string ServiceFile(const std::string& dir) { return dir + "/" + kBusName + ".service"; }

// The bus splits Exec lines like a shell: quote the program so a home with
// spaces stays one word.
std::string QuoteExec(const std::string& s) {
  std::string q = "\"";
  for (char c : s) {
    // Inside double quotes the bus treats ", \, $ and ` specially, so each gets a backslash.
    // /home/my dir/zv becomes "/home/my dir/zv".
    if (c == '"' || c == '\\' || c == '$' || c == '`') q += '\\';
    q += c;
  }
  return q + "\"";
}

}  // namespace

// Lookup order: a non-empty ZV_DBUS_SERVICES, then a non-empty XDG_DATA_HOME plus
// /dbus-1/services, then HOME plus /.local/share/dbus-1/services.
std::string DefaultDbusServiceDir() {
  if (const char* d = std::getenv("ZV_DBUS_SERVICES"); d && *d) return d;
  if (const char* d = std::getenv("XDG_DATA_HOME"); d && *d) return std::string(d) + "/dbus-1/services";
  const char* home = std::getenv("HOME");
  return std::string(home ? home : "") + "/.local/share/dbus-1/services";
}

bool RegisterServer(const std::string& exe, const std::string& dbus_dir) {
  const std::string root = kClassesRoot;
  const std::string appid = GuidToString(APPID_ZvVelmora);
  const std::string libid = GuidToString(LIBID_ZvVelmoraLib);
  bool ok = Ok(RegWriteString(root + "AppID\\" + appid, "", "ZvVelmora")) &&
            Ok(RegWriteString(root + "AppID\\ZvVelmora.EXE", "AppID", appid)) &&
            Ok(RegWriteString(root + "TypeLib\\" + libid + "\\1.0", "", "ZvVelmoraLib")) &&
            Ok(RegWriteString(root + "TypeLib\\" + libid + "\\1.0\\0\\linux", "", exe));
  for (const auto& c : kClasses) {
    const std::string clsid = GuidToString(*c.clsid);
    const std::string key = root + "CLSID\\" + clsid;
    // For example "ZvVelmora.ZvDBUtil.1". CurVer below links the version-independent ProgID to it.
    const std::string versioned = std::string(c.progid) + ".1";
    // Short-circuits: once ok is false, no further key is written in this or any later iteration.
    ok = ok && Ok(RegWriteString(key, "", c.description)) &&
         Ok(RegWriteString(key, "AppID", appid)) &&
         Ok(RegWriteString(key + "\\LocalServer32", "", exe)) &&
         Ok(RegWriteString(key + "\\LocalServer32", "BusName", kBusName)) &&
         Ok(RegWriteString(key + "\\ProgID", "", versioned)) &&
         Ok(RegWriteString(key + "\\VersionIndependentProgID", "", c.progid)) &&
         Ok(RegWriteString(key + "\\TypeLib", "", libid)) &&
         Ok(RegWriteString(root + versioned, "", c.description)) &&
         Ok(RegWriteString(root + versioned + "\\CLSID", "", clsid)) &&
         Ok(RegWriteString(root + c.progid, "", c.description)) &&
         Ok(RegWriteString(root + c.progid + "\\CLSID", "", clsid)) &&
         Ok(RegWriteString(root + c.progid + "\\CurVer", "", versioned));
  }
  std::error_code ec;
  // The error is not checked here; a missing directory surfaces through the write or the rename.
  std::filesystem::create_directories(dbus_dir, ec);
  const std::string file = ServiceFile(dbus_dir);
  // Written to a .tmp file and then renamed, so the bus never reads a half-written service file.
  const std::string tmp = file + ".tmp";
  {
    std::ofstream out(tmp, std::ios::trunc);
    out << "[D-BUS Service]\nName=" << kBusName << "\nExec=" << QuoteExec(exe) << " -Embedding\n";
    // Checked while the stream is still open; it closes at the end of the block, before the
    // rename.
    ok = ok && static_cast<bool>(out.flush());
  }
  std::filesystem::rename(tmp, file, ec);
  return ok && !ec;
}

bool UnregisterServer(const std::string& dbus_dir) {
  const std::string root = kClassesRoot;
  for (const auto& c : kClasses) {
    // Results are ignored, so keys that are already missing do not make unregistration fail.
    RegDeleteKey(root + "CLSID\\" + GuidToString(*c.clsid));
    RegDeleteKey(root + c.progid + ".1");
    RegDeleteKey(root + c.progid);
  }
  RegDeleteKey(root + "AppID\\" + GuidToString(APPID_ZvVelmora));
  RegDeleteKey(root + "AppID\\ZvVelmora.EXE");
  RegDeleteKey(root + "TypeLib\\" + GuidToString(LIBID_ZvVelmoraLib));
  std::error_code ec;
  // std::filesystem::remove reports no error for a file that does not exist, so unregistering
  // twice still returns true.
  std::filesystem::remove(ServiceFile(dbus_dir), ec);
  return !ec;
}

}  // namespace zv
