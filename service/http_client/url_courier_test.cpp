// CUrlCourier over an in-process stand-in of the component that records
// what the wrapper asks of it.
#include "service/http_client/url_courier.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "com/activation.h"
#include "com/query_interface.h"
#include "com/task_mem.h"

namespace zv {
namespace {

// Shared record that FakeHandle writes and the tests read. SetUp resets it, so each test starts
// from an empty record.
struct Calls {
  std::vector<std::string> proxies;  // "type|host|port|user|password"
  std::vector<std::string> candidates;
  // When set, UrlCourier answers E_FAIL with code 404 and no buffers.
  bool fail_request = false;
};
Calls g_calls;

// In-process IHttpHandle whose methods record their arguments in g_calls and return fixed answers.
class FakeHandle : public IHttpHandle, public RefCounted {
 public:
  HRESULT QueryInterface(const IID& iid, void** ppv) override {
    IHttpHandle* self = this;
    // The same pointer serves IUnknown and IHttpHandle. QueryInterfaceFrom handles any other IID.
    return QueryInterfaceFrom(iid, ppv, {{IID_IUnknown, self}, {IID_IHttpHandle, self}});
  }
  std::uint32_t AddRef() override { return AddRefImpl(); }
  std::uint32_t Release() override { return ReleaseImpl(); }
  HRESULT SetProxy(std::int16_t type, std::string_view host, std::int16_t port, std::string_view user,
                   std::string_view password) override {
    // One entry per call, so a test can check that a request made exactly one SetProxy call and
    // compare all five arguments at once, e.g. "2|proxy.lan|3128|u|pw".
    g_calls.proxies.push_back(std::to_string(type) + "|" + std::string(host) + "|" + std::to_string(port) + "|" +
                              std::string(user) + "|" + std::string(password));
    return S_OK;
  }
  HRESULT Disconnect() override { return S_OK; }
  HRESULT SetCandidateURLs(const std::vector<std::string>& servers, std::string* fastest) override {
    g_calls.candidates = servers;
    // The list is recorded before the empty check, so an empty list is visible too. The resulting
    // failure makes the courier return "".
    if (servers.empty()) return E_FAIL;
    *fastest = servers.back();
    return S_OK;
  }
  HRESULT UrlCourier(std::string_view, std::int16_t, std::int32_t, std::string_view, unsigned char** header,
                     std::int32_t* header_length, std::int16_t* code, unsigned char** content,
                     std::int32_t* content_length) override {
    *header_length = *content_length = 0;
    *code = g_calls.fail_request ? 404 : 200;
    // The lengths and the code are written before this return, so a failed request still reports
    // 404.
    if (g_calls.fail_request) return E_FAIL;
    *header = static_cast<unsigned char*>(CoTaskMemAlloc(4));
    // Allocated with CoTaskMemAlloc because the courier releases them with CoTaskMemFree. The
    // header is 4 bytes and the body "abc" 3 bytes, neither NUL-terminated.
    std::memcpy(*header, "H\r\n\r", 4);
    *header_length = 4;
    *content = static_cast<unsigned char*>(CoTaskMemAlloc(3));
    std::memcpy(*content, "abc", 3);
    *content_length = 3;
    return S_OK;
  }
  HRESULT GetCurrentDownloadStatus(double* r) override {
    *r = -1.0;
    return S_OK;
  }
  HRESULT DownloadFile(std::string_view, std::string_view) override { return E_FAIL; }
};

class UrlCourierTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_calls = Calls{};
    RegisterInprocClass(CLSID_CHttpHandle, [](const IID& iid, void** ppv) {
      auto* o = new FakeHandle;
      HRESULT hr = o->QueryInterface(iid, ppv);
      o->Release();
      return hr;
    });
    // One ini path per test, built in the temporary directory; TearDown removes it.
    conf_ = std::filesystem::temp_directory_path() /
            ("zv-courier-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + ".ini");
  }
  void TearDown() override {
    UnregisterInprocClass(CLSID_CHttpHandle);
    std::filesystem::remove(conf_);
  }
  // The temporary stream truncates the file and closes at the end of the statement, so each case
  // fully replaces the previous text.
  void WriteConf(const std::string& text) { std::ofstream(conf_) << text; }

  std::filesystem::path conf_;
};

// Covers each case with a fresh courier. Empty text falls back to ConType "0". Type 1 ignores the
// server and port. An empty port becomes 0. Type 7 falls back to direct. The lowercase "[proxy]"
// and "contype=2x" show case-insensitive lookup and leading-digit parsing.
TEST_F(UrlCourierTest, ProxyByConnectionType) {
  struct Case {
    const char* conf;
    const char* proxy;
  } cases[] = {
      {"", "0||80||"},  // ConType absent: direct
      {"[PROXY]\nConType=1\nProxyServer=p\nProxyPort=8\n", "1||80||"},
      {"[PROXY]\nConType=2\nProxyServer=proxy.lan\nProxyPort=3128\nUserName=u\nPassword=pw\n",
       "2|proxy.lan|3128|u|pw"},
      {"[PROXY]\nConType=2\nProxyServer=proxy.lan\nProxyPort=\n", "2|proxy.lan|0||"},  // empty port: 0
      {"[PROXY]\nConType=3\nProxyServer=socks.lan\nProxyPort=1080\n", "3|socks.lan|1080||"},
      {"[PROXY]\nConType=7\nProxyServer=x\nProxyPort=1\n", "0||80||"},
      {"[proxy]\ncontype=2x\nproxyserver=h\nproxyport=9\n", "2|h|9||"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.conf);
    WriteConf(c.conf);
    // Cleared per case, so the size check counts only this request's SetProxy call.
    g_calls.proxies.clear();
    CUrlCourier courier;
    ASSERT_TRUE(courier.Init(conf_.c_str()));
    ASSERT_TRUE(courier.Request("http://h/x", 0, 1000, ""));
    ASSERT_EQ(g_calls.proxies.size(), 1u);
    EXPECT_EQ(g_calls.proxies[0], c.proxy);
  }
  // Without a configuration file every request goes direct.
  g_calls.proxies.clear();
  // Init(nullptr) reads no file and keeps the defaults.
  CUrlCourier courier;
  ASSERT_TRUE(courier.Init(nullptr));
  ASSERT_TRUE(courier.Request("http://h/x", 0, 1000, ""));
  EXPECT_EQ(g_calls.proxies.at(0), "0||80||");
}

// No body before any request. A success holds "abc" with 200. A failure clears the body but keeps
// 404. A double Uninit is harmless, and Request fails once the handle is released.
TEST_F(UrlCourierTest, KeepsTheResponseUntilTheNextRequest) {
  CUrlCourier courier;
  ASSERT_TRUE(courier.Init(nullptr));
  std::int32_t n = -1;
  EXPECT_EQ(courier.Content(&n), nullptr);
  ASSERT_TRUE(courier.Request("http://h/x", 0, 1000, ""));
  const unsigned char* body = courier.Content(&n);
  ASSERT_EQ(n, 3);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(body), 3), "abc");
  EXPECT_EQ(courier.ReturnCode(), 200);

  g_calls.fail_request = true;
  EXPECT_FALSE(courier.Request("http://h/x", 0, 1000, ""));
  EXPECT_EQ(courier.Content(&n), nullptr);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(courier.ReturnCode(), 404);
  courier.Uninit();
  courier.Uninit();
  EXPECT_FALSE(courier.Request("http://h/x", 0, 1000, ""));
}

// The list reaches the component unchanged, the fake's last entry comes back, and an empty list
// yields "".
TEST_F(UrlCourierTest, FastestServerPassesTheListAndEmptyOnFailure) {
  CUrlCourier courier;
  ASSERT_TRUE(courier.Init(nullptr));
  EXPECT_EQ(courier.FastestServer({"http://a", "http://b"}), "http://b");
  EXPECT_EQ(g_calls.candidates, (std::vector<std::string>{"http://a", "http://b"}));
  EXPECT_EQ(courier.FastestServer({}), "");
}

// With the in-process class removed and the session bus pointed at a missing socket, creation
// fails. The handle stays empty, so Request and FastestServer fail as well.
TEST_F(UrlCourierTest, InitFailsWithoutTheComponent) {
  UnregisterInprocClass(CLSID_CHttpHandle);
  CUrlCourier courier;
  // No bus in a unit test: local-server creation fails too.
  ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/zv-bus", 1);
  EXPECT_FALSE(courier.Init(nullptr));
  EXPECT_FALSE(courier.Request("http://h/x", 0, 1000, ""));
  EXPECT_EQ(courier.FastestServer({"http://a"}), "");
}

}  // namespace
}  // namespace zv
