// The service's start-up checks in a fresh home against a loopback
// registration server and loopback recognition servers, direct and through
// tinyproxy and danted.
#include "service/config/startup_checks.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/registry_names.h"
#include "ipc/client.h"
#include "ipc/http_proxy_stub.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "tests/integration/http/courier_activation.h"
#include "tests/integration/http/loopback_server.h"
#include "tests/integration/http/proxy_peers.h"

namespace zv {
namespace {

namespace fs = std::filesystem;
using testing::LoopbackServer;
using testing::ProxyPeer;

// Reads the whole file as bytes. A file that is missing reads as an empty string.
std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class StartupChecksTest : public ::testing::Test {
 protected:
  // Runs once for the whole suite, before any SetUp. Without courier activation installed, every
  // test in the suite fails here.
  static void SetUpTestSuite() {
    ASSERT_TRUE(test_env::InstallCourierActivation()) << "run under scripts/with-bus from CTest";
  }

  // Each test gets a root named by pid and test name, and leftovers from an earlier run are
  // cleared first. ZORVAN_REGISTRY is set before any registry write, so the home, id and source
  // values land in this test's own registry. zvc.img is seeded with stale reco/update servers plus
  // keys (UpLimit, comment) that must survive a refresh. slow_ delays every answer by 2 s, and
  // dead_ points at a closed port. The list declares svrnum=4 but has no recosvr2. Of its live
  // entries, only fast_ answers at once.
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("zv-startup-" + std::to_string(::getpid()) + "-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(root_);
    home_ = root_ / "home";
    fs::create_directories(home_ / "face");
    fs::create_directories(root_ / "registry");
    ::setenv("ZORVAN_REGISTRY", (root_ / "registry").c_str(), 1);
    std::string key = std::string(reg::kHive) + "\\" + reg::kZorvanKey;
    RegWriteString(key, reg::kHomeValue, home_.string());
    RegWriteString(key, reg::kInstallationIdValue, "4242");
    RegWriteString(key, reg::kInstallSourceValue, "test");
    std::ofstream(home_ / "face" / "zvc.img")
        << "[RTM]\nUpLimit=100\n[RegServer]\nregsvr=" << registration_.Url() << "\n[RecoServer]\n"
        << "recosvr=http://old.invalid\ncomment=kept\n[UpdateServer]\nupdatesvr=http://old-update.invalid\n"
        << "[Config]\nVersion=1.2\n";
    slow_.SetDelay(std::chrono::milliseconds(2000));
    dead_ = "http://127.0.0.1:" + std::to_string(testing::FreeLoopbackPort()) + "/ok";
    list_ = "[RecoServerList]\nsvrnum=4\nrecosvr0=" + dead_ + "\nrecosvr1=" + slow_.Url("/ok") +
            "\nrecosvr3=" + fast_.Url("/ok") + "\n[UpdateServerList]\nsvrnum=1\nupdatesvr0=" + fast_.Url("/ok") + "\n";
    registration_.SetServerList(list_);
  }
  void TearDown() override { fs::remove_all(root_); }

  // Returns "" when the section or key is absent from zvc.img.
  std::string Zvc(const char* section, const char* key) {
    return GetProfileString((home_ / "face" / "zvc.img").string(), section, key, "");
  }
  // Checks the outcome of a successful run. svr.img must match the served list byte for byte. Both
  // server keys must switch to fast_, while the other keys stay. Only targets containing "?s=" are
  // counted, so the proxies' readiness probes of the bare /u/ms are left out. Exactly two such
  // requests must arrive: the connection check first, then the server list.
  void ExpectRefreshed() {
    EXPECT_EQ(Read(home_ / "face" / "svr.img"), list_);
    EXPECT_EQ(Zvc("RecoServer", "recosvr"), fast_.Url("/ok"));
    EXPECT_EQ(Zvc("RecoServer", "comment"), "kept");
    EXPECT_EQ(Zvc("UpdateServer", "updatesvr"), fast_.Url("/ok"));
    EXPECT_EQ(Zvc("RTM", "UpLimit"), "100");
    std::vector<std::string> queries;  // leaves out the proxies' readiness probes
    for (const auto& r : registration_.Requests())
      if (r.target.find("?s=") != std::string::npos) queries.push_back(r.target);
    ASSERT_EQ(queries.size(), 2u);
    EXPECT_TRUE(queries[0].starts_with("/u/ms?s=13;")) << queries[0];  // "4242;1.2,test"
    EXPECT_TRUE(queries[1].starts_with("/c/s?s=13;")) << queries[1];
  }

  LoopbackServer registration_, fast_, slow_;
  fs::path root_, home_;
  std::string dead_, list_;
};

TEST_F(StartupChecksTest, FreshHomePicksTheFastestLiveServer) {
  RunStartupChecks();
  ExpectRefreshed();
}

// The proxy type 2 given to WaitReady matches ConType=2 in Conf.ini. The same user and password
// are given to both.
TEST_F(StartupChecksTest, ThroughTinyproxy) {
  auto proxy = ProxyPeer::Tinyproxy("zv", "secret");
  ASSERT_TRUE(proxy && proxy->WaitReady(2, registration_.Url("/u/ms")));
  std::ofstream(home_ / "Conf.ini") << "[PROXY]\nConType=2\nProxyServer=127.0.0.1\nProxyPort=" << proxy->port()
                                    << "\nUserName=zv\nPassword=secret\n";
  RunStartupChecks();
  ExpectRefreshed();
}

// Dante needs no credentials, so Conf.ini has only type 3, host and port.
TEST_F(StartupChecksTest, ThroughDante) {
  auto proxy = ProxyPeer::Dante();
  ASSERT_TRUE(proxy && proxy->WaitReady(3, registration_.Url("/u/ms")));
  std::ofstream(home_ / "Conf.ini") << "[PROXY]\nConType=3\nProxyServer=127.0.0.1\nProxyPort=" << proxy->port()
                                    << "\n";
  RunStartupChecks();
  ExpectRefreshed();
}

TEST_F(StartupChecksTest, FailuresChangeNothing) {
  std::string before = Read(home_ / "face" / "zvc.img");
  // A server list above 1 MiB is refused.
  registration_.SetServerList("[RecoServerList]\nsvrnum=1\nrecosvr0=" + fast_.Url("/ok") + "\n" +
                              std::string(kMaxServerListBody, '#'));
  RunStartupChecks();
  EXPECT_EQ(Read(home_ / "face" / "zvc.img"), before);
  EXPECT_FALSE(fs::exists(home_ / "face" / "svr.img"));
  // No live server at all: the first of svr.img is written.
  registration_.SetServerList("[RecoServerList]\nsvrnum=1\nrecosvr0=" + dead_ + "\n");
  RunStartupChecks();
  EXPECT_EQ(Zvc("RecoServer", "recosvr"), dead_);
  EXPECT_EQ(Zvc("UpdateServer", "updatesvr"), "http://old-update.invalid");
  // The connection check fails: nothing else is fetched.
  std::ofstream(home_ / "Conf.ini") << "[PROXY]\nConType=2\nProxyServer=127.0.0.1\nProxyPort="
                                    << testing::FreeLoopbackPort() << "\n";
  std::size_t requests = registration_.Requests().size();
  RunStartupChecks();
  EXPECT_EQ(registration_.Requests().size(), requests);
}

}  // namespace
}  // namespace zv
