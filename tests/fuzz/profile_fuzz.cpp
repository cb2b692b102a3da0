// Hand-edited or corrupt settings files: conf.ini and the images face/zvc.img
// and face/svr.img (profile files), and a registry hive. The input is the
// file; names to look up come from a small list and from the file itself.
// A value written must read back unchanged, whatever the file held before.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "common/home_layout.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "service/config/server_config.h"
#include "tests/fuzz/fuzz_home.h"

namespace {

// Up to two names found in the file: the text after the first '[' and the
// text before the first '=' of a later line.
std::vector<std::string> NamesFrom(std::string_view text) {
  std::vector<std::string> names = {"CONFIG", "RecoServerList", "svrnum", "recosvr", "a"};
  std::size_t open = text.find('[');
  if (open != std::string_view::npos) {
    std::size_t close = text.find_first_of("]\n", open);
    names.emplace_back(text.substr(open + 1, close == std::string_view::npos ? 20 : close - open - 1));
  }
  std::size_t eq = text.find('=');
  if (eq != std::string_view::npos) {
    std::size_t start = text.rfind('\n', eq);
    start = start == std::string_view::npos ? 0 : start + 1;
    names.emplace_back(text.substr(start, eq - start));
  }
  return names;
}

void Profile(const std::string& file, const std::vector<std::string>& names, std::size_t seed) {
  for (const auto& section : names) {
    zv::GetProfileSection(file, section);
    for (const auto& key : names) {
      zv::GetProfileString(file, section, key, "def", seed % 40);
      zv::GetProfileInt(file, section, key, 7);
    }
  }
  const std::string& section = names[seed % names.size()];
  const std::string& key = names[(seed / 7) % names.size()];
  const std::string value = " v=1;[x] ";
  if (zv::WriteProfileString(file, section, key, value)) {
    // Read back as Windows reads it: trimmed.
    auto back = zv::FindProfileString(file, section, key);
    if (!back || *back != "v=1;[x]") std::abort();
  }
  // Deleting takes the first line of the key away; a later duplicate then
  // shows, as with Windows.
  if (zv::WriteProfileString(file, section, key, std::nullopt)) {
    auto left = zv::FindProfileString(file, section, key);
    if (left && *left == "v=1;[x]") std::abort();
  }
  std::vector<std::string> lines = {"k1=one", "k2=two"};
  if (zv::WriteProfileSection(file, section, lines)) {
    if (zv::GetProfileString(file, section, "k2", "") != "two") std::abort();
  }
}

void Registry(const std::string& file, const std::vector<std::string>& names) {
  const std::string hive = "HKEY_CLASSES_ROOT";
  for (const auto& n : names) {
    std::string key = hive + "\\" + n, out;
    zv::RegReadString(key, n, &out);
    std::vector<std::string> list;
    zv::RegListValues(key, &list);
    zv::RegKeyExists(key);
  }
  std::string key = hive + "\\" + names.back();
  const std::string data = "d%[=]\n#x";
  if (zv::RegWriteString(key, names.front(), data) == zv::RegResult::kOk) {
    std::string out;
    if (zv::RegReadString(key, names.front(), &out) != zv::RegResult::kOk || out != data) std::abort();
  }
  zv::RegDeleteKey(key);
  (void)file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto& home = zv::fuzz::FuzzHome::Get();
  if (size == 0) return 0;
  std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::vector<std::string> names = NamesFrom(text);
  switch (data[0] % 3) {
    case 0: {
      std::string file = home / "conf.ini";
      zv::fuzz::WriteBytes(file, data + 1, size - 1);
      Profile(file, names, size);
      break;
    }
    case 1: {
      std::string svr = home / zv::home::kSvrImg, zvc = home / zv::home::kZvcImg;
      zv::fuzz::WriteBytes(svr, data + 1, size - 1);
      zv::fuzz::WriteBytes(zvc, data + 1, size - 1);
      bool has_count = false;
      for (const auto& n : names) {
        zv::ReadServerList(svr, n, n, &has_count);
        zv::ReadServerList(svr, "RecoServerList", n, &has_count);
      }
      zv::ReportQuery("/u/ms?s=");
      zv::RewriteServerLine(zvc, names.back(), names.back(), "http://h:1/");
      break;
    }
    default: {
      std::string file = home / "registry/HKEY_CLASSES_ROOT.reg";
      zv::fuzz::WriteBytes(file, data + 1, size - 1);
      Registry(file, names);
      break;
    }
  }
  return 0;
}
