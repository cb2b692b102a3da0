/*
 * Builds registration-server request addresses and reads and rewrites the server lists kept in the
 * profile files. ReportQuery joins zvc.img values and two registry values into a plain text, then
 * appends its length and its EncryptString form to regsvr. ReadServerList scans svr.img section
 * lines itself instead of looking up each numbered key. RewriteServerLine edits a zvc.img section
 * as a whole list of lines and writes it back in one call.
 */
#include "service/config/server_config.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>

#include "common/home_layout.h"
#include "common/registry_names.h"
#include "platform/log.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "service/config/encrypt_string.h"

namespace zv {
namespace {

std::string Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return std::string(s);
}

// Both registry values come from the same Zorvan key. A failed read returns the empty text, so the
// caller still sends an empty field.
std::string RegistryText(const char* value, bool* found) {
  std::string out;
  std::string key = std::string(reg::kHive) + "\\" + reg::kZorvanKey;
  *found = RegReadString(key, value, &out, 64) == RegResult::kOk;
  return *found ? out : std::string();
}

}  // namespace

std::string ReportQuery(std::string_view path) {
  std::string zvc = HomePath(home::kZvcImg);
  auto regsvr = FindProfileString(zvc, "RegServer", "regsvr");
  if (!regsvr) {
    CommonLog().Log(kLogError, "Can't Get RegServer from Config!");
    return {};
  }
  auto version = FindProfileString(zvc, "Config", "Version");
  if (!version) CommonLog().Log(kLogError, "Can't Get Version from Config!");
  bool found = false;
  std::string id = RegistryText(reg::kInstallationIdValue, &found);
  if (!found) CommonLog().Log(kLogError, "Can't Get id from Config!");
  std::string source = RegistryText(reg::kInstallSourceValue, &found);
  if (!found) CommonLog().Log(kLogError, "Can't Get Install SRC from Config!");

  // A missing Version becomes an empty field between ';' and ','. For example, id 12345 with no
  // version and no source gives "12345;," (7 bytes).
  std::string plain = id + ";" + (version ? version->substr(0, 63) : "") + "," + source;
  // The length is counted on the plain text before encoding. For example, 15 plain bytes are sent
  // as "15;" followed by 20 characters.
  return regsvr->substr(0, 259) + std::string(path) + std::to_string(plain.size()) + ";" + EncryptString(plain);
}

std::vector<std::string> ReadServerList(const std::string& svr_img, std::string_view section,
                                        std::string_view prefix, bool* has_count) {
  auto count_text = FindProfileString(svr_img, section, "svrnum");
  *has_count = count_text.has_value();
  if (!count_text) return {};
  // A svrnum that atol cannot read gives 0. Like a negative count, that makes the test below
  // reject every key, so the list comes back empty.
  long count = std::atol(count_text->substr(0, 31).c_str());
  // Walks the lines rather than every number below svrnum, so a huge count
  // costs nothing; the first line of a key wins, as in a profile lookup.
  std::map<long, std::string> found;
  for (const std::string& line : GetProfileSection(svr_img, section)) {
    std::size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = Trim(std::string_view(line).substr(0, eq));
    // A bare prefix with no digits is skipped, as are keys that start with the prefix only in
    // another case and then run on, such as "RECOSVR1x".
    if (!StartsWithIgnoreCase(key, prefix) || key.size() == prefix.size()) continue;
    std::string_view digits = std::string_view(key).substr(prefix.size());
    // The nine-digit cap keeps every accepted number inside the range of long before atol runs.
    if (digits.size() > 9 || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
      continue;
    if (digits.size() > 1 && digits[0] == '0') continue;  // "recosvr01" is not key 1
    long n = std::atol(std::string(digits).c_str());
    // Keys at or above svrnum are dropped. With svrnum=3, for example, recosvr3 is ignored while
    // recosvr0 through recosvr2 are kept.
    if (n >= count) continue;
    // emplace leaves an existing entry in place, so a repeated key keeps its first value. Values
    // are trimmed and cut to 127 characters.
    found.emplace(n, Trim(std::string_view(line).substr(eq + 1)).substr(0, 127));
  }
  std::vector<std::string> list;
  // std::map iterates in ascending key order. File order is lost, so "recosvr2" written before
  // "recosvr0" still comes second.
  for (auto& [n, value] : found) list.push_back(std::move(value));
  return list;
}

bool RewriteServerLine(const std::string& zvc_img, std::string_view section, std::string_view prefix,
                       std::string_view value) {
  std::vector<std::string> lines = GetProfileSection(zvc_img, section);
  for (std::string& line : lines) {
    // The test is a prefix match on the trimmed line, not on the key alone. "RecoSvr=..." matches
    // "recosvr", and so would any longer key that starts with it.
    if (!StartsWithIgnoreCase(Trim(line), prefix)) continue;
    // The new line uses the prefix as passed, so the key's original case is replaced.
    line = std::string(prefix) + "=" + std::string(value);
    // Only the first match is rewritten. The whole section goes back with the other lines
    // unchanged and in order.
    return WriteProfileSection(zvc_img, section, lines);
  }
  return false;
}

}  // namespace zv
