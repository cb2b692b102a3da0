// A stand-in for the recognition engine in tests, honouring its command line
// (task file, server address, conf.ini) and task file. What it does is
// chosen by $ZV_ENGINE_MODE:
//   answer (default)  every record recognised: title "Title of <file name>",
//                     artist "Double Artist", album "Double Album", status 1;
//                     a missing file gets status 6, a name holding "unknown" 3
//   hang              sleeps for a minute (until killed)
//   crash             aborts without touching the file
//   unchanged         ends at once, leaving the file as it is
// With $ZV_ENGINE_DELAY_MS it waits that long first. With $ZV_ENGINE_LOG set
// it appends one line per run: working directory, nice value and arguments,
// separated by tabs.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "common/records.h"

namespace {

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

std::string NiceValue() {
  std::ifstream in("/proc/self/stat");
  std::string line;
  std::getline(in, line);
  auto close = line.rfind(')');
  if (close == std::string::npos) return "?";
  std::vector<std::string> fields;
  std::string f;
  for (char c : line.substr(close + 2)) {
    if (c == ' ') {
      fields.push_back(f);
      f.clear();
    } else {
      f += c;
    }
  }
  return fields.size() > 16 ? fields[16] : "?";  // field 19 of the whole line
}

void Copy(char* dst, std::size_t size, const std::string& s) {
  std::memset(dst, 0, size);
  std::memcpy(dst, s.data(), std::min(size - 1, s.size()));
}

void Answer(zv::RecoTagInfo& r) {
  std::string path(r.filepath, strnlen(r.filepath, sizeof r.filepath));
  std::string name = std::filesystem::path(path).filename().string();
  if (!std::filesystem::exists(path)) {
    r.bSuccess = 6;
    return;
  }
  Copy(r.FileTitle, sizeof r.FileTitle, "file " + name);
  std::uint32_t h = 2166136261u;
  for (unsigned char c : path) h = (h ^ c) * 16777619u;
  r.sig1 = h;
  r.sig2 = ~h;
  for (int i = 0; i < 256; ++i) r.fp[i] = h + static_cast<std::uint32_t>(i);
  if (name.find("unknown") != std::string::npos) {
    r.bSuccess = 3;
    return;
  }
  Copy(r.title, sizeof r.title, "Title of " + name);
  Copy(r.artist, sizeof r.artist, "Double Artist");
  Copy(r.album, sizeof r.album, "Double Album");
  Copy(r.infoProvider, sizeof r.infoProvider, "engine double");
  r.songid = static_cast<std::int32_t>(h & 0xFFFF);
  r.bSuccess = 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (!Env("ZV_ENGINE_LOG").empty()) {
    // The service lowers the priority just after the start; give it time.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::ofstream log(Env("ZV_ENGINE_LOG"), std::ios::app);
    log << std::filesystem::current_path().string() << '\t' << NiceValue();
    for (int i = 1; i < argc; ++i) log << '\t' << argv[i];
    log << '\n';
  }
  if (argc != 4) return 2;
  if (!Env("ZV_ENGINE_DELAY_MS").empty())
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(Env("ZV_ENGINE_DELAY_MS").c_str())));
  std::string mode = Env("ZV_ENGINE_MODE");
  if (mode == "hang") {
    // Long past any limit a test sets; ends by itself should its service die.
    std::this_thread::sleep_for(std::chrono::seconds(60));
    return 0;
  }
  if (mode == "crash") std::abort();
  if (mode == "unchanged") return 0;

  std::fstream file(argv[1], std::ios::in | std::ios::out | std::ios::binary);
  std::int32_t n = 0;
  if (!file.read(reinterpret_cast<char*>(&n), sizeof n) || n < 0 || n > 1000) return 3;
  std::vector<zv::RecoTagInfo> records(static_cast<std::size_t>(n));
  file.read(reinterpret_cast<char*>(records.data()), static_cast<std::streamsize>(n * sizeof(zv::RecoTagInfo)));
  for (auto& r : records) Answer(r);
  file.seekp(sizeof n);
  file.write(reinterpret_cast<const char*>(records.data()), static_cast<std::streamsize>(n * sizeof(zv::RecoTagInfo)));
  return file ? 0 : 4;
}
