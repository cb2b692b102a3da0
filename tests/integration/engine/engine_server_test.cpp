// ruvaZadezo and zv-server as separate programs: the engine's lookups over
// HTTP, a conf.ini proxy setting, and a server that goes away mid-way.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

#include "common/song_status.h"
#include "engine/catalog.h"
#include "engine/task_records.h"
#include "engine/testing/engine_test_util.h"
#include "platform/process.h"
#include "platform/test_support.h"

namespace zv {
namespace {

// Resolves a built program's path inside the folder named by ZV_BIN_DIR, which the test
// environment must set.
std::string Bin(const std::string& name) { return std::string(std::getenv("ZV_BIN_DIR")) + "/" + name; }

// Starts from a zeroed record. Each strncpy copies at most size-1 bytes, so the untouched last
// byte keeps the field zero-terminated, and a path longer than the field is cut short.
RecoTagInfo Task(const std::string& path) {
  RecoTagInfo r{};
  std::strncpy(r.filepath, path.c_str(), sizeof r.filepath - 1);
  std::strncpy(r.src, "ZorvanMenu", sizeof r.src - 1);
  r.bSuccess = 8;
  return r;
}

class EngineServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(testing::TestCorpus().empty());
    ProcessOptions add;
    // Only clean songs numbered below 500 go into the catalog. The test treats the last clean
    // corpus file as one the server has never seen.
    add.argv = {Bin("zvcatalog"), dir_ / "catalog.db", "add"};
    for (const auto& f : testing::CorpusFiles("clean"))
      if (f.song < 500) add.argv.push_back(f.path);
    add.quiet = true;
    auto p = Process::Start(add);
    ASSERT_TRUE(p);
    // Setup stops here if cataloguing hangs or fails, instead of giving misleading lookup failures
    // later.
    ASSERT_EQ(p->Wait(std::chrono::seconds(60)), WaitResult::kExited);
    ASSERT_EQ(p->ExitCode(), 0);
    // Port 0: the server takes a free port and says which on its output.
    ProcessOptions srv;
    // exec replaces the shell with zv-server, so Terminate reaches the server itself. The paths
    // are passed as $0..$2 rather than pasted into the command, and the output is sent to
    // server.out so the chosen port can be read back.
    srv.argv = {"sh", "-c", "exec \"$0\" --catalog \"$1\" --listen 127.0.0.1:0 --daily-limit 100 > \"$2\" 2>&1",
                Bin("zv-server"), dir_ / "catalog.db", dir_ / "server.out"};
    server_ = Process::Start(srv);
    ASSERT_TRUE(server_);
    const std::string said = "listening on http://127.0.0.1:";
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Rereads the whole output every 20 ms for up to 30 s. The newline check makes sure atoi sees
    // every digit, so a line caught half-written as ":41" of ":41234" is not taken as the port.
    while (port_ == 0 && std::chrono::steady_clock::now() < deadline) {
      std::ifstream out(dir_ / "server.out");
      std::string text((std::istreambuf_iterator<char>(out)), std::istreambuf_iterator<char>());
      if (auto at = text.find(said); at != std::string::npos && text.find('\n', at) != std::string::npos)
        port_ = std::atoi(text.c_str() + at + said.size());
      else
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_NE(port_, 0) << "zv-server did not start";
  }
  void TearDown() override {
    // The test may already have stopped and reset the server, so this checks it first.
    if (server_) server_->Terminate(0), server_->Wait(std::chrono::seconds(5));
  }

  // Writes the records to taginfo.dat and runs ruvaZadezo with the task file, the server URL and a
  // conf path. It then reads the same file back, because the engine leaves its results there.
  // EXPECT is used instead of ASSERT because gtest's ASSERT needs a void function.
  std::vector<RecoTagInfo> RunEngine(const std::vector<RecoTagInfo>& recs, const std::string& server,
                                     const std::string& conf) {
    std::string error, task = dir_ / "taginfo.dat";
    EXPECT_TRUE(WriteTaskRecords(task, recs, &error));
    ProcessOptions o;
    o.argv = {Bin("ruvaZadezo"), task, server, conf};
    o.quiet = true;
    auto p = Process::Start(o);
    EXPECT_TRUE(p);
    EXPECT_EQ(p->Wait(std::chrono::seconds(60)), WaitResult::kExited);
    std::vector<RecoTagInfo> out;
    EXPECT_TRUE(ReadTaskRecords(task, &out, &error)) << error;
    return out;
  }

  testing::TempDir dir_;
  int port_ = 0;
  std::unique_ptr<Process> server_;
};

TEST_F(EngineServerTest, RecognisesThroughTheServerAndSurvivesItsEnd) {
  std::vector<RecoTagInfo> recs;
  std::vector<testing::CorpusFile> files;
  for (const char* v : {"wma", "cut5", "noise20"}) {
    // Uses the second file of each variant, so a failure names a specific file.
    auto f = testing::CorpusFiles(v)[1];
    files.push_back(f);
    recs.push_back(Task(f.path));
  }
  auto unknown = testing::CorpusFiles("clean").back();
  recs.push_back(Task(unknown.path));
  std::ofstream(dir_ / "conf.ini") << "[PROXY]\nConType=0\n";
  std::string url = "http://127.0.0.1:" + std::to_string(port_) + "/";
  auto out = RunEngine(recs, url, dir_ / "conf.ini");
  // The record order is kept: three known variants, then the unknown file at index 3.
  ASSERT_EQ(out.size(), 4u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(out[i].bSuccess, kStatusRecognised) << files[i].path;
    EXPECT_EQ(FieldText(out[i].title, sizeof out[i].title), files[i].title);
  }
  EXPECT_EQ(out[3].bSuccess, kStatusNotInLibrary);

  // An HTTP proxy that does not exist: nothing gets through, nothing crashes.
  std::ofstream(dir_ / "proxy.ini") << "[PROXY]\nConType=2\nProxyServer=127.0.0.1\nProxyPort=1\n";
  // One record is enough to show that the proxy setting is obeyed.
  out = RunEngine({recs[0]}, url, dir_ / "proxy.ini");
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].bSuccess, kStatusTimedOut);

  // After the reset, TearDown skips the server, because it has already been stopped here.
  server_->Terminate(0);
  server_->Wait(std::chrono::seconds(5));
  server_.reset();
  // The URL still names the now closed port, so every lookup must fail.
  out = RunEngine(recs, url, dir_ / "conf.ini");
  ASSERT_EQ(out.size(), 4u);
  for (const auto& r : out) {
    EXPECT_EQ(r.bSuccess, kStatusTimedOut);
    EXPECT_NE(r.sig1 | r.sig2, 0u);  // the file's own findings are still there
  }
}

}  // namespace
}  // namespace zv
