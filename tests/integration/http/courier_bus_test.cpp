// The UrlCourier program started by bus activation, driven through
// CUrlCourier and the IHttpHandle proxy; direct and through tinyproxy and
// danted, all on loopback.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "com/activation.h"
#include "com/task_mem.h"
#include "common/http_interface.h"
#include "ipc/client.h"
#include "ipc/http_proxy_stub.h"
#include "ipc/wire.h"
#include "service/http_client/url_courier.h"
#include "tests/integration/http/courier_activation.h"
#include "tests/integration/http/loopback_server.h"
#include "tests/integration/http/proxy_peers.h"

namespace zv {
namespace {

using testing::LoopbackServer;
using testing::PatternBytes;
using testing::ProxyPeer;

// A null pointer from Content, as after a failed request, yields an empty string. Otherwise
// exactly n bytes are copied.
std::string Body(const CUrlCourier& c) {
  std::int32_t n = 0;
  const unsigned char* p = c.Content(&n);
  return p ? std::string(reinterpret_cast<const char*>(p), static_cast<std::size_t>(n)) : std::string();
}

class CourierBusTest : public ::testing::Test {
 protected:
  // Runs once per suite. The activation file must exist before any object is created, so that the
  // bus can start UrlCourier on the first request.
  static void SetUpTestSuite() {
    ASSERT_TRUE(test_env::InstallCourierActivation()) << "run under scripts/with-bus from CTest";
    ipc::RegisterHttpInterfaces();
    ipc::InstallLocalServerActivator();
  }
  void SetUp() override {
    // The folder name includes the process id and the test name, so parallel runs and different
    // tests never share a Conf.ini.
    dir_ = std::filesystem::temp_directory_path() /
           ("zv-courier-bus-" + std::to_string(::getpid()) + "-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Every call overwrites the same Conf.ini, so one object's settings must be used before the next
  // Conf call replaces them.
  std::string Conf(const std::string& text) {
    std::string path = (dir_ / "Conf.ini").string();
    std::ofstream(path) << text;
    return path;
  }

  LoopbackServer server_;
  std::filesystem::path dir_;
};

TEST_F(CourierBusTest, RequestsAndTheRaceThroughTheBus) {
  CUrlCourier c;
  // A null config path means there is no proxy file to read.
  ASSERT_TRUE(c.Init(nullptr));
  // Method 0 with an empty body, a 10000 time-out, and the built-in server's /ok route.
  ASSERT_TRUE(c.Request(server_.Url("/ok"), 0, 10000, ""));
  EXPECT_EQ(Body(c), "hello");
  std::int32_t hn = 0;
  const unsigned char* h = c.Header(&hn);
  ASSERT_GT(hn, 0);
  // The header buffer starts with the status line of the response.
  EXPECT_TRUE(std::string(reinterpret_cast<const char*>(h), hn).starts_with("HTTP/1.1 200"));
  // Method 1 sends the body as a form POST. The echo route returns the method, the Content-Type
  // and the body, joined by '|'.
  ASSERT_TRUE(c.Request(server_.Url("/echo"), 1, 10000, "k=v"));
  EXPECT_EQ(Body(c), "POST|application/x-www-form-urlencoded|k=v");

  // The server does send "status body", but on an error status only the return code survives and
  // the body comes back empty.
  EXPECT_FALSE(c.Request(server_.Url("/status/500"), 0, 10000, ""));
  EXPECT_EQ(c.ReturnCode(), 500);
  EXPECT_EQ(Body(c), "");
  // Time-out 0 fails at once; the object keeps working.
  EXPECT_FALSE(c.Request(server_.Url("/slow?ms=500"), 0, 0, ""));
  ASSERT_TRUE(c.Request(server_.Url("/ok"), 0, 10000, ""));

  LoopbackServer slow;
  slow.SetDelay(std::chrono::milliseconds(2000));
  // The 2000 ms delay holds up every request to slow, so the undelayed server_ has to win the
  // race.
  EXPECT_EQ(c.FastestServer({slow.Url("/ok"), server_.Url("/ok")}), server_.Url("/ok"));
  EXPECT_EQ(c.FastestServer({}), "");
}

TEST_F(CourierBusTest, ProgressIsAnsweredWhileADownloadRuns) {
  ComPtr<IHttpHandle> h;
  // CLSCTX_LOCAL_SERVER makes the call cross the bus to the separate UrlCourier process.
  ASSERT_EQ(CoCreateInstance(CLSID_CHttpHandle, CLSCTX_LOCAL_SERVER, IID_IHttpHandle, h.PutVoid()), S_OK);
  double ratio = 0;
  ASSERT_EQ(h->GetCurrentDownloadStatus(&ratio), S_OK);
  EXPECT_EQ(ratio, -1.0);  // a new object

  std::string file = (dir_ / "drip.bin").string();
  // The download runs on another thread so that this thread can ask for progress at the same time.
  // /drip/100000 sends about 10001 bytes every 100 ms, about a second in all, which gives many 50
  // ms polls.
  auto download = std::async(std::launch::async, [&] { return h->DownloadFile(server_.Url("/drip/100000"), file); });
  bool seen_midway = false;
  while (download.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
    ASSERT_EQ(h->GetCurrentDownloadStatus(&ratio), S_OK);
    if (ratio > 0.0 && ratio < 1.0) seen_midway = true;
  }
  EXPECT_EQ(download.get(), S_OK);
  EXPECT_TRUE(seen_midway);
  ASSERT_EQ(h->GetCurrentDownloadStatus(&ratio), S_OK);
  // After a complete download of a known length, the ratio is exactly 1.0.
  EXPECT_EQ(ratio, 1.0);

  // A short body fails and leaves its part for a resumed try.
  std::string part = (dir_ / "part.bin").string();
  // /short declares 1000 bytes and sends 100, which are kept on disk.
  EXPECT_EQ(h->DownloadFile(server_.Url("/short"), part), E_FAIL);
  EXPECT_EQ(std::filesystem::file_size(part), 100u);

  unsigned char *header = nullptr, *content = nullptr;
  std::int32_t hl = -1, cl = -1;
  std::int16_t code = 0;
  // On failure the out-parameters are reset: code holds the status, both lengths are 0, and no
  // header buffer is handed out.
  EXPECT_EQ(h->UrlCourier(server_.Url("/status/404"), 0, 5000, "", &header, &hl, &code, &content, &cl), E_FAIL);
  EXPECT_EQ(code, 404);
  EXPECT_EQ(hl, 0);
  EXPECT_EQ(cl, 0);
  EXPECT_EQ(header, nullptr);
}

TEST_F(CourierBusTest, LargeBodiesCrossWhole) {
  ComPtr<IHttpHandle> h;
  ASSERT_EQ(CoCreateInstance(CLSID_CHttpHandle, CLSCTX_LOCAL_SERVER, IID_IHttpHandle, h.PutVoid()), S_OK);
  unsigned char *header = nullptr, *content = nullptr;
  std::int32_t hl = 0, cl = 0;
  std::int16_t code = 0;
  // 20 << 20 = 20971520 bytes.
  const std::size_t n = 20u << 20;  // above the inline message limit
  ASSERT_EQ(h->UrlCourier(server_.Url("/file/" + std::to_string(n)), 0, -1, "", &header, &hl, &code, &content, &cl),
            S_OK);
  ASSERT_EQ(static_cast<std::size_t>(cl), n);
  // Only the last 300 bytes are compared, which is where a truncated or shifted copy would differ
  // from the pattern.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(content) + n - 300, 300), PatternBytes(n - 300, n));
  // The caller owns both buffers and releases them with the task allocator.
  CoTaskMemFree(header);
  CoTaskMemFree(content);
}

TEST_F(CourierBusTest, HttpProxyWithCredentials) {
  auto proxy = ProxyPeer::Tinyproxy("zvuser", "zvpass");
  ASSERT_TRUE(proxy);
  // The 2 passed here is the same number used for ConType with this proxy below.
  ASSERT_TRUE(proxy->WaitReady(2, server_.Url("/ok")));
  std::string port = std::to_string(proxy->port());
  CUrlCourier good;
  ASSERT_TRUE(good.Init(Conf("[PROXY]\nConType=2\nProxyServer=127.0.0.1\nProxyPort=" + port +
                             "\nUserName=zvuser\nPassword=zvpass\n").c_str()));
  ASSERT_TRUE(good.Request(server_.Url("/ok"), 0, 10000, ""));
  EXPECT_EQ(Body(good), "hello");

  CUrlCourier wrong;
  ASSERT_TRUE(wrong.Init(Conf("[PROXY]\nConType=2\nProxyServer=127.0.0.1\nProxyPort=" + port +
                              "\nUserName=zvuser\nPassword=nope\n").c_str()));
  EXPECT_FALSE(wrong.Request(server_.Url("/ok"), 0, 10000, ""));
  // A refusal by the proxy may come as 401 or 407, but never as the server's 200.
  EXPECT_TRUE(wrong.ReturnCode() == 401 || wrong.ReturnCode() == 407) << "the proxy answered, not the server";

  // A proxy host too long to keep is dropped: the request fails instead of
  // bypassing the proxy the user chose.
  ComPtr<IHttpHandle> h;
  ASSERT_EQ(CoCreateInstance(CLSID_CHttpHandle, CLSCTX_LOCAL_SERVER, IID_IHttpHandle, h.PutVoid()), S_OK);
  // SetProxy itself succeeds with a 256-character host. The failure shows up only when a request
  // is made.
  ASSERT_EQ(h->SetProxy(2, std::string(256, 'h'), static_cast<std::int16_t>(proxy->port()), "zvuser", "zvpass"), S_OK);
  unsigned char *header = nullptr, *content = nullptr;
  std::int32_t hl = 0, cl = 0;
  std::int16_t code = 0;
  EXPECT_EQ(h->UrlCourier(server_.Url("/ok"), 0, 5000, "", &header, &hl, &code, &content, &cl), E_FAIL);
  // The same object works again once it gets a proper host, so a failed request does not leave it
  // unusable.
  ASSERT_EQ(h->SetProxy(2, "127.0.0.1", static_cast<std::int16_t>(proxy->port()), "zvuser", "zvpass"), S_OK);
  ASSERT_EQ(h->UrlCourier(server_.Url("/ok"), 0, 5000, "", &header, &hl, &code, &content, &cl), S_OK);
  CoTaskMemFree(header);
  CoTaskMemFree(content);
}

TEST_F(CourierBusTest, SocksProxy) {
  auto proxy = ProxyPeer::Dante();
  ASSERT_TRUE(proxy);
  // The 3 passed here matches the ConType used for this proxy in Conf.
  ASSERT_TRUE(proxy->WaitReady(3, server_.Url("/ok")));
  CUrlCourier c;
  ASSERT_TRUE(c.Init(Conf("[PROXY]\nConType=3\nProxyServer=127.0.0.1\nProxyPort=" + std::to_string(proxy->port()) +
                          "\n").c_str()));
  ASSERT_TRUE(c.Request(server_.Url("/ok"), 0, 10000, ""));
  EXPECT_EQ(Body(c), "hello");
  // The race also goes through the configured proxy.
  EXPECT_EQ(c.FastestServer({server_.Url("/ok")}), server_.Url("/ok"));

  CUrlCourier dead;
  ASSERT_TRUE(dead.Init(Conf("[PROXY]\nConType=3\nProxyServer=127.0.0.1\nProxyPort=" +
                             std::to_string(testing::FreeLoopbackPort()) + "\n").c_str()));
  EXPECT_FALSE(dead.Request(server_.Url("/ok"), 0, 10000, ""));
}

// Last: every object is gone, so the server ends after five idle seconds.
TEST_F(CourierBusTest, ServerEndsFiveSecondsAfterItsLastObject) {
  {
    CUrlCourier c;
    ASSERT_TRUE(c.Init(nullptr));
    ASSERT_TRUE(c.Request(server_.Url("/ok"), 0, 10000, ""));
  }
  // The idle time is measured from when the last object was released at the end of the block
  // above.
  auto released = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::milliseconds(3500));
  EXPECT_TRUE(ipc::NameHasOwner(ipc::kHttpBusName)) << "still inside the idle time";
  bool gone = false;
  // Polls every 100 ms until the bus name loses its owner, for at most 15 s after the release.
  while (!gone && std::chrono::steady_clock::now() - released < std::chrono::seconds(15)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    gone = !ipc::NameHasOwner(ipc::kHttpBusName);
  }
  EXPECT_TRUE(gone);
}

}  // namespace
}  // namespace zv
