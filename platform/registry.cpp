/*
 * Stores each hive as a text file and answers every call from the whole parsed hive. ParseKeyName
 * maps the caller's key to a hive file and a path, and ParseHive and SerializeHive convert between
 * text and keys. Reads load the file without the lock; changes go through ChangeHive, which holds
 * the hive's lock from load to rewrite so changes from several processes apply one after another.
 * Only keys that received values are stored, and a parent exists because some stored path lies
 * below it.
 */
#include "platform/registry.h"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <utility>

#include "platform/atomic_file.h"
#include "platform/log.h"
#include "platform/paths.h"
#include "platform/text.h"

// A hive file is UTF-8 text, one item per line:
//   # comment            (the first line names the format)
//   [SOFTWARE\ZORVAN]    a key, its path below the hive
//   MINI_HOME_PATH=...   a value of the key above, name=data
// Bytes that would break the line structure are written as %XX: control
// characters and '%' everywhere, and in names also '=', '[', '#', ']'.
// Anything else is written as it is, so the file reads naturally.

namespace zv {

namespace {

// Written first in every rewrite; readers skip it like any '#' line.
constexpr char kHeader[] = "# Zorvan registry hive, format 1\n";

struct HiveKey {
  std::string path;  // below the hive, components joined with '\'
  // Names are unique without regard to case and keep the order of first writing.
  std::vector<std::pair<std::string, std::string>> values;
};

struct Hive {
  std::vector<HiveKey> keys;

  // Linear search without regard to case; ParseHive and the writers never store two matching
  // paths.
  HiveKey* Find(std::string_view path) {
    for (auto& k : keys)
      if (EqualsIgnoreCase(k.path, path)) return &k;
    return nullptr;
  }
};

// A key as the caller named it: the hive's file name and the path below it.
struct KeyName {
  std::string hive;
  std::string path;
};

std::optional<KeyName> ParseKeyName(std::string_view key) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  // The <= also takes the text after the last backslash.
  while (start <= key.size()) {
    std::size_t end = key.find('\\', start);
    if (end == std::string_view::npos) end = key.size();
    if (end > start) parts.emplace_back(key.substr(start, end - start));
    start = end + 1;
  }
  if (parts.empty()) return std::nullopt;
  std::string hive = AsciiUpper(parts[0]);
  if (hive == "HKLM") hive = "HKEY_LOCAL_MACHINE";
  if (hive == "HKCU") hive = "HKEY_CURRENT_USER";
  if (hive == "HKCR") hive = "HKEY_CLASSES_ROOT";
  if (hive.size() <= 5 || hive.compare(0, 5, "HKEY_") != 0) return std::nullopt;
  for (char c : hive)
    if (!((c >= 'A' && c <= 'Z') || c == '_')) return std::nullopt;
  KeyName name{hive, ""};
  for (std::size_t i = 1; i < parts.size(); ++i) {
    if (i > 1) name.path += '\\';
    name.path += parts[i];
  }
  return name;
}

bool NeedsEscape(unsigned char c, std::string_view extra) {
  return c < 0x20 || c == 0x7F || c == '%' || extra.find(static_cast<char>(c)) != std::string_view::npos;
}

// Data is escaped with an empty extra set and names with kNameSpecials, so '=' in a name becomes
// %3D.
std::string Escape(std::string_view s, std::string_view extra) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size());
  for (char ch : s) {
    auto c = static_cast<unsigned char>(ch);
    if (NeedsEscape(c, extra)) {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += ch;
    }
  }
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// %XX decodes only when two hex digits of either case follow.
std::string Unescape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && HexDigit(s[i + 1]) >= 0 && HexDigit(s[i + 2]) >= 0) {
      out += static_cast<char>(HexDigit(s[i + 1]) * 16 + HexDigit(s[i + 2]));
      i += 2;
    } else {
      out += s[i];  // a stray '%' from a hand edit stays as it is
    }
  }
  return out;
}

constexpr std::string_view kNameSpecials = "=[]#";

// Accepts LF or CRLF ends. A repeated header continues the earlier key, and a repeated value name
// keeps its first data. Values before any key or after a header without ']' are dropped, as are
// lines without '='.
Hive ParseHive(std::string_view text) {
  Hive hive;
  HiveKey* current = nullptr;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t eol = text.find('\n', pos);
    if (eol == std::string_view::npos) eol = text.size();
    std::string_view line = text.substr(pos, eol - pos);
    pos = eol + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      // Escape turns any ']' inside a path into %5D, so the last ']' closes the header.
      std::size_t close = line.rfind(']');
      if (close == std::string_view::npos) {
        current = nullptr;  // a broken key line: its values cannot be placed
        continue;
      }
      std::string path = Unescape(line.substr(1, close - 1));
      current = hive.Find(path);
      if (!current) current = &hive.keys.emplace_back(HiveKey{path, {}});
      continue;
    }
    std::size_t eq = line.find('=');
    if (!current || eq == std::string_view::npos) continue;
    std::string name = Unescape(line.substr(0, eq));
    bool seen = false;
    for (auto& v : current->values) seen = seen || EqualsIgnoreCase(v.first, name);
    if (!seen) current->values.emplace_back(name, Unescape(line.substr(eq + 1)));
  }
  return hive;
}

std::string SerializeHive(const Hive& hive) {
  std::string out = kHeader;
  for (const auto& k : hive.keys) {
    out += '[' + Escape(k.path, kNameSpecials) + "]\n";
    for (const auto& [name, data] : k.values)
      out += Escape(name, kNameSpecials) + '=' + Escape(data, "") + '\n';
  }
  return out;
}

std::string HiveFile(const KeyName& k) { return RegistryDirectory() + "/" + k.hive + ".reg"; }

// A missing file is an empty hive and succeeds; other read failures fail.
bool LoadHive(const KeyName& k, Hive* hive) {
  std::string text;
  bool missing = false;
  if (!ReadWholeFile(HiveFile(k), &text, &missing)) {
    *hive = Hive{};
    return missing;
  }
  *hive = ParseHive(text);
  return true;
}

// Runs `change` on the hive of `k` under the hive's lock and writes the
// result back when it reports kOk.
template <typename Change>
RegResult ChangeHive(const KeyName& k, Change change) {
  std::string dir = RegistryDirectory();
  std::error_code ec;
  // Errors are ignored here: an unusable directory makes the lock or the rewrite fail instead.
  std::filesystem::create_directories(dir, ec);
  std::string error;
  auto lock = FileLock::Acquire(dir + "/" + k.hive + ".lock", &error);
  if (!lock) {
    CommonLog().Log(kLogError, "registry: %s", error.c_str());
    return RegResult::kError;
  }
  Hive hive;
  if (!LoadHive(k, &hive)) return RegResult::kError;
  RegResult r = change(hive);
  // Any other result, such as kNotFound from a delete, leaves the file untouched.
  if (r != RegResult::kOk) return r;
  if (!ReplaceFile(HiveFile(k), SerializeHive(hive), 0600, &error)) {
    CommonLog().Log(kLogError, "registry: %s", error.c_str());
    return RegResult::kError;
  }
  return RegResult::kOk;
}

// For key A\B, paths a\b and A\B\C match but A\BC does not; an empty key matches every path.
bool IsBelow(std::string_view path, std::string_view key) {
  if (key.empty()) return true;
  return StartsWithIgnoreCase(path, key) &&
         (path.size() == key.size() || path[key.size()] == '\\');
}

}  // namespace

std::string RegistryDirectory() {
  const char* env = std::getenv("ZORVAN_REGISTRY");
  // An empty variable counts as unset.
  if (env && *env) return env;
  return XdgConfigHome() + "/zorvan/registry";
}

// max_bytes counts a terminator, so a 4-byte value needs at least 5. out is cleared first and
// filled only on kOk.
RegResult RegReadString(std::string_view key, std::string_view value, std::string* out,
                        std::size_t max_bytes) {
  out->clear();
  auto k = ParseKeyName(key);
  if (!k) return RegResult::kError;
  Hive hive;
  if (!LoadHive(*k, &hive)) return RegResult::kError;
  const HiveKey* hk = hive.Find(k->path);
  if (!hk) return RegResult::kNotFound;
  for (const auto& [name, data] : hk->values) {
    if (!EqualsIgnoreCase(name, value)) continue;
    if (data.size() + 1 > max_bytes) return RegResult::kMoreData;
    *out = data;
    return RegResult::kOk;
  }
  return RegResult::kNotFound;
}

// Only the full path is stored as a key. An existing value keeps its first spelling of the name
// and takes the new data.
RegResult RegWriteString(std::string_view key, std::string_view value, std::string_view data) {
  auto k = ParseKeyName(key);
  if (!k) return RegResult::kError;
  return ChangeHive(*k, [&](Hive& hive) {
    HiveKey* hk = hive.Find(k->path);
    if (!hk) hk = &hive.keys.emplace_back(HiveKey{k->path, {}});
    for (auto& v : hk->values) {
      if (EqualsIgnoreCase(v.first, value)) {
        v.second = std::string(data);
        return RegResult::kOk;
      }
    }
    hk->values.emplace_back(std::string(value), std::string(data));
    return RegResult::kOk;
  });
}

RegResult RegDeleteValue(std::string_view key, std::string_view value) {
  auto k = ParseKeyName(key);
  if (!k) return RegResult::kError;
  return ChangeHive(*k, [&](Hive& hive) {
    HiveKey* hk = hive.Find(k->path);
    if (!hk) return RegResult::kNotFound;
    for (auto it = hk->values.begin(); it != hk->values.end(); ++it) {
      if (EqualsIgnoreCase(it->first, value)) {
        hk->values.erase(it);
        return RegResult::kOk;
      }
    }
    return RegResult::kNotFound;
  });
}

// erase_if drops the key and every stored key below it.
RegResult RegDeleteKey(std::string_view key) {
  auto k = ParseKeyName(key);
  if (!k || k->path.empty()) return RegResult::kError;  // a hive itself stays
  return ChangeHive(*k, [&](Hive& hive) {
    std::size_t before = hive.keys.size();
    std::erase_if(hive.keys, [&](const HiveKey& hk) { return IsBelow(hk.path, k->path); });
    return hive.keys.size() == before ? RegResult::kNotFound : RegResult::kOk;
  });
}

bool RegKeyExists(std::string_view key) {
  auto k = ParseKeyName(key);
  if (!k) return false;
  // A bare hive always exists, without reading its file.
  if (k->path.empty()) return true;
  Hive hive;
  if (!LoadHive(*k, &hive)) return false;
  for (const auto& hk : hive.keys)
    if (IsBelow(hk.path, k->path)) return true;
  return false;
}

RegResult RegListValues(std::string_view key, std::vector<std::string>* names) {
  names->clear();
  auto k = ParseKeyName(key);
  if (!k) return RegResult::kError;
  Hive hive;
  if (!LoadHive(*k, &hive)) return RegResult::kError;
  const HiveKey* hk = hive.Find(k->path);
  // A key with no entry of its own but keys below it exists with no values, giving kOk and an
  // empty list.
  if (!hk) return RegKeyExists(key) ? RegResult::kOk : RegResult::kNotFound;
  for (const auto& v : hk->values) names->push_back(v.first);
  return RegResult::kOk;
}

}  // namespace zv
