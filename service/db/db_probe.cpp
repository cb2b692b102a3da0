// zv_db_probe: a second (or third) process for the database tests.
//   zv_db_probe hold <db> <ready-file> <ms>
//       takes the write lock, writes a row, creates <ready-file>, keeps the
//       transaction open for <ms> milliseconds, then commits.
//   zv_db_probe tasks <db> <go-file> <prefix> <count> <batch>
//       once <go-file> exists, records <prefix>0 .. <prefix><count-1> with
//       InserTaskList, <batch> tasks a call.
//   zv_db_probe songs <db> <go-file> <prefix> <count>
//       the same paths with InsertSong, one call each.
// Exit code 0 when every call succeeded.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "service/db/sqlite_db.h"
#include "service/db/zv_db_util.h"

namespace {

using namespace zv;

bool WaitForFile(const std::string& path) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!std::filesystem::exists(path)) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

int Hold(const std::string& db_path, const std::string& ready, int ms) {
  SqliteDb db;
  if (!db.Open(db_path, 10000) || !db.Exec("BEGIN IMMEDIATE") ||
      !db.Exec("insert into SONG_PLUGIN_TABLE (SONG_LOCATION, SONG_STATUS) values ('/held.mp3', 1)")) {
    std::fprintf(stderr, "hold: %s\n", db.error().description.c_str());
    return 1;
  }
  std::ofstream(ready) << "locked";
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  return db.Exec("COMMIT") ? 0 : 1;
}

int Tasks(const std::string& db_path, const std::string& prefix, int count, int batch) {
  ComPtr<ZvDBUtil> util = ComPtr<ZvDBUtil>::Attach(new ZvDBUtil(db_path, 30000));
  std::vector<InitTaskInfo> tasks;
  int failures = 0;
  for (int i = 0; i < count; ++i) {
    InitTaskInfo t{};
    std::snprintf(t.filepath, sizeof t.filepath, "%s%d", prefix.c_str(), i);
    tasks.push_back(t);
    if (static_cast<int>(tasks.size()) == batch || i == count - 1) {
      if (util->InserTaskList(tasks.data(), static_cast<int>(tasks.size())) != S_OK) ++failures;
      tasks.clear();
    }
  }
  return failures == 0 ? 0 : 1;
}

int Songs(const std::string& db_path, const std::string& prefix, int count) {
  ComPtr<ZvDBUtil> util = ComPtr<ZvDBUtil>::Attach(new ZvDBUtil(db_path, 30000));
  int failures = 0;
  for (int i = 0; i < count; ++i)
    if (util->InsertSong(prefix + std::to_string(i), 0) != S_OK) ++failures;
  return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> a(argv, argv + argc);
  if (argc == 5 && a[1] == "hold") return Hold(a[2], a[3], std::atoi(argv[4]));
  if (argc == 7 && a[1] == "tasks")
    return WaitForFile(a[3]) ? Tasks(a[2], a[4], std::atoi(argv[5]), std::atoi(argv[6])) : 2;
  if (argc == 6 && a[1] == "songs") return WaitForFile(a[3]) ? Songs(a[2], a[4], std::atoi(argv[5])) : 2;
  std::fprintf(stderr, "usage: zv_db_probe hold|tasks|songs ...\n");
  return 2;
}
