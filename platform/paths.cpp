/*
 * Builds and resolves file paths for the installation. JoinPath and ResolvePath turn relative
 * paths written with either separator into '/' paths, and ResolvePath matches each missing
 * component against directory entries without regard to ASCII case. HomePath chains both onto the
 * registry home directory. The remaining functions give the executable's folder, a name safe for
 * one file, and the user and XDG base directories taken from the environment.
 */
#include "platform/paths.h"

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <vector>

#include "common/registry_names.h"
#include "platform/log.h"
#include "platform/registry.h"
#include "platform/text.h"

namespace zv {

namespace {

// Buffer size handed to the registry read, terminator included, so the longest accepted home is
// 259 bytes; a longer value is reported and refused rather than cut.
constexpr std::size_t kHomeValueBytes = 260;

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

bool Exists(const std::string& path) {
  struct stat st;
  // Uses lstat, so a dangling symbolic link still counts as present and is not looked up again.
  return ::lstat(path.c_str(), &st) == 0;
}

// The entry of `dir` whose name equals `name` without regard to ASCII case;
// the first in byte order when several do, so the choice does not depend
// on the order of the directory.
std::string FindIgnoringCase(const std::string& dir, const std::string& name) {
  // An empty directory means the resolution so far is relative, so the current directory is
  // searched.
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return {};
  std::vector<std::string> matches;
  while (dirent* e = ::readdir(d)) {
    if (EqualsIgnoreCase(e->d_name, name)) matches.emplace_back(e->d_name);
  }
  ::closedir(d);
  if (matches.empty()) return {};
  // Byte order puts uppercase first: with both Conf.ini and conf.INI present, a search for
  // CONF.ini returns Conf.ini.
  return *std::min_element(matches.begin(), matches.end());
}

std::string EnvAbsolute(const char* name) {
  const char* v = std::getenv(name);
  // Unset or relative values give the empty text, which callers treat as absent.
  if (v && v[0] == '/') return v;
  return {};
}

}  // namespace

std::string HomeDirectory() {
  std::string key = std::string(reg::kHive) + "\\" + reg::kZorvanKey;
  std::string home;
  RegResult r = RegReadString(key, reg::kHomeValue, &home, kHomeValueBytes);
  // kMoreData is the only result that is logged; any other failure just yields the empty text.
  if (r == RegResult::kMoreData)
    CommonLog().Log(kLogError, "%s is longer than %zu bytes; no home directory", reg::kHomeValue,
                    kHomeValueBytes - 1);
  return r == RegResult::kOk ? home : std::string();
}

std::string JoinPath(std::string_view a, std::string_view b) {
  while (!a.empty() && IsSeparator(a.back())) a.remove_suffix(1);
  while (!b.empty() && IsSeparator(b.front())) b.remove_prefix(1);
  // Only trailing separators of a and leading ones of b are stripped, so "/opt/z/" and
  // "\Data\my.dat" join to "/opt/z/Data/my.dat"; backslashes inside a are kept.
  std::string out(a);
  out += '/';
  for (char c : b) out += c == '\\' ? '/' : c;
  return out;
}

std::pair<std::string, std::string> SplitLastSeparator(std::string_view path) {
  std::size_t pos = path.find_last_of("/\\");
  if (pos == std::string_view::npos) return {"", std::string(path)};
  // A leading separator gives an empty directory: "/top" splits into "" and "top".
  return {std::string(path.substr(0, pos)), std::string(path.substr(pos + 1))};
}

std::string ResolvePath(std::string_view path) {
  std::string p(path);
  std::replace(p.begin(), p.end(), '\\', '/');
  // An existing path is returned unchanged, skipping every directory scan.
  if (p.empty() || Exists(p)) return p;

  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= p.size()) {
    std::size_t end = p.find('/', start);
    if (end == std::string::npos) end = p.size();
    // Empty pieces from doubled or trailing slashes are dropped, so "a//b" comes back as "a/b"
    // once any lookup is needed.
    if (end > start) parts.push_back(p.substr(start, end - start));
    start = end + 1;
  }
  // The leading '/' is kept so lookups start at the root and not in the current directory.
  std::string out = p[0] == '/' ? "/" : "";
  std::size_t i = 0;
  for (; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    std::string candidate = out + part;
    // "." and ".." are taken as written, and an exact spelling is preferred before any search: for
    // "/h/data/TagInfo.DAT" with only "/h/Data/taginfo.dat", "data" fails Exists and matches
    // "Data", then "TagInfo.DAT" matches "taginfo.dat".
    if (part != "." && part != ".." && !Exists(candidate)) {
      std::string match = FindIgnoringCase(out, part);
      if (match.empty()) break;  // nothing further can exist below
      candidate = out + match;
    }
    out = candidate;
    if (i + 1 < parts.size()) out += '/';
  }
  // After a break, i still points at the unmatched component, so it and everything after it are
  // copied as given.
  for (; i < parts.size(); ++i) {
    out += parts[i];
    if (i + 1 < parts.size()) out += '/';
  }
  // Restores the trailing '/' that splitting dropped, so "DATA/sub/" resolves to "Data/Sub/".
  if (p.back() == '/' && out.back() != '/') out += '/';
  return out;
}

std::string HomePath(std::string_view relative) {
  // An empty home makes JoinPath yield "/" followed by relative.
  return ResolvePath(JoinPath(HomeDirectory(), relative));
}

std::string ExecutableDirectory() {
  char buf[PATH_MAX];
  // One byte is kept spare; readlink writes no terminator, so the returned length n builds the
  // string.
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  std::string exe(buf, static_cast<std::size_t>(n));
  auto slash = exe.rfind('/');
  // A program directly under the root gives "/" rather than the empty text.
  return slash == 0 ? "/" : exe.substr(0, slash);
}

std::string SafeFileName(std::string_view name) {
  std::string out;
  for (char c : name) {
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                 c == '-' || c == '_' || c == '.';
    out += plain ? c : '_';
  }
  // Each non-ASCII byte becomes its own '_'; "../x" becomes ".._x" and then "_.._x", and an empty
  // name becomes "_".
  if (out.empty() || out[0] == '.') out = "_" + out;
  return out;
}

std::string UserHomeDirectory() {
  std::string home = EnvAbsolute("HOME");
  if (!home.empty()) return home;
  struct passwd pw;
  struct passwd* result = nullptr;
  char buf[4096];
  // getpwuid_r fills a 4096-byte buffer; a failure or a missing entry falls back to "/".
  if (::getpwuid_r(::getuid(), &pw, buf, sizeof buf, &result) == 0 && result && result->pw_dir)
    return result->pw_dir;
  return "/";
}

std::string XdgConfigHome() {
  std::string dir = EnvAbsolute("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME is ignored just as an unset one is.
  return dir.empty() ? JoinPath(UserHomeDirectory(), ".config") : dir;
}

std::string XdgDataHome() {
  std::string dir = EnvAbsolute("XDG_DATA_HOME");
  return dir.empty() ? JoinPath(UserHomeDirectory(), ".local/share") : dir;
}

}  // namespace zv
