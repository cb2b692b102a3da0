// Folder scan of a large tree, side by side with find(1) on the same tree.
// Usage: agent_scan_bench [DIR]. Without DIR a tree of 100 000 other files
// and 50 MP3 files is made in a temporary directory (and removed after).
// Prints both times and the ratio ours / find.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/process.h"
#include "service/agent/request_parser.h"

namespace {

namespace fs = std::filesystem;

void MakeTree(const std::string& root) {
  for (int d = 0; d < 100; ++d) {
    std::string dir = root + "/d" + std::to_string(d) + "/sub";
    fs::create_directories(dir);
    for (int f = 0; f < 1000; ++f) std::ofstream(dir + "/f" + std::to_string(f) + ".jpg");
    if (d % 2 == 0) std::ofstream(dir + "/song" + std::to_string(d) + ".mp3");
  }
}

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

int main(int argc, char** argv) {
  std::string root;
  bool made = false;
  if (argc > 1) {
    root = argv[1];
  } else {
    root = (fs::temp_directory_path() / "zv-scan-bench").string();
    fs::remove_all(root);
    MakeTree(root);
    made = true;
  }
  const int rounds = 5;
  double ours = 1e9, peer = 1e9;
  std::size_t found = 0;
  for (int i = 0; i < rounds; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    std::vector<zv::RecTaskData> tasks;
    zv::ScanFolder(root, "Recognise", "ZorvanMenu", 1000000, &tasks);
    ours = std::min(ours, Seconds(std::chrono::steady_clock::now() - t0));
    found = tasks.size();

    zv::ProcessOptions find;
    find.argv = {"find", root, "-iname", "*.mp3", "-o", "-iname", "*.wma"};
    find.quiet = true;
    t0 = std::chrono::steady_clock::now();
    auto p = zv::Process::Start(find);
    if (!p) return 1;
    p->Wait(std::chrono::milliseconds(-1));
    peer = std::min(peer, Seconds(std::chrono::steady_clock::now() - t0));
  }
  std::printf("songs found: %zu\nours (best of %d): %.1f ms\nfind (best of %d): %.1f ms\nratio ours/find: %.2f\n",
              found, rounds, ours * 1e3, rounds, peer * 1e3, ours / peer);
  if (made) fs::remove_all(root);
  return 0;
}
