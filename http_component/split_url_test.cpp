/*
 * Table-driven checks of SplitUrl and TransferUrl, then checks of MakeProxySettings' type and
 * length rules and of ParseCommandLine's switches.
 */
#include "http_component/split_url.h"

#include <gtest/gtest.h>

#include "http_component/curl_setup.h"
#include "http_component/server_main.h"

namespace zv::http {
namespace {

TEST(SplitUrlTest, Cases) {
  struct Case {
    const char* url;
    const char* scheme;
    const char* host;
    int port;
    const char* object;
    const char* transfer;
  } cases[] = {
      {"http://reg.example:8080/u/ms?s=3;abc", "http", "reg.example", 8080, "/u/ms?s=3;abc",
       "http://reg.example:8080/u/ms?s=3;abc"},
      // No scheme: host, colon and port, then the path.
      {"127.0.0.1:8080/a/b", "http", "127.0.0.1", 8080, "/a/b", "http://127.0.0.1:8080/a/b"},
      {"https://secure.example/x", "https", "secure.example", 443, "/x", "https://secure.example:443/x"},
      // Only the exact lower-case scheme picks port 443; TLS goes with any case.
      {"HTTPS://secure.example/x", "HTTPS", "secure.example", 80, "/x", "https://secure.example:80/x"},
      {"ftp://files.example/f", "ftp", "files.example", 80, "/f", "http://files.example:80/f"},
      // No '/' after the host: the empty object name, sent as "/".
      {"http://host.example", "http", "host.example", 80, "", "http://host.example:80/"},
      {"host.example", "http", "host.example", 80, "", "http://host.example:80/"},
      {"http://host:12ab/p", "http", "host", 12, "/p", "http://host:12/p"},
      {"", "http", "", 80, "", "http://:80/"},
  };
  // Each case checks both the split parts and the rebuilt address, so a change to the default port
  // or the scheme rule shows in both columns.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    UrlParts p = SplitUrl(c.url);
    EXPECT_EQ(p.scheme, c.scheme);
    EXPECT_EQ(p.host, c.host);
    EXPECT_EQ(p.port, c.port);
    EXPECT_EQ(p.object, c.object);
    EXPECT_EQ(TransferUrl(p), c.transfer);
  }
}

// Types outside 1 to 3 fall back to direct. A host or password of 255 characters is kept; at 256
// it is cleared and `credentials` turns false, while the user name stays.
TEST(ProxySettingsTest, TypesAndTheLengthRule) {
  EXPECT_EQ(MakeProxySettings(7, "", 80, "", "").type, kProxyDirect);
  EXPECT_EQ(MakeProxySettings(-1, "", 80, "", "").type, kProxyDirect);
  for (int t : {1, 2, 3}) EXPECT_EQ(MakeProxySettings(t, "", 80, "", "").type, t);

  ProxySettings ok = MakeProxySettings(2, "proxy.example", 3128, "user", "secret");
  EXPECT_TRUE(ok.credentials);
  EXPECT_EQ(ok.host, "proxy.example");
  EXPECT_EQ(ok.port, 3128);

  std::string fits(255, 'h'), too_long(256, 'h');
  EXPECT_TRUE(MakeProxySettings(2, fits, 1, "u", "p").credentials);
  ProxySettings long_host = MakeProxySettings(2, too_long, 1, "u", "p");
  EXPECT_EQ(long_host.host, "");
  EXPECT_FALSE(long_host.credentials);
  EXPECT_EQ(long_host.user, "u");
  ProxySettings long_password = MakeProxySettings(3, "h", 1, "u", too_long);
  EXPECT_EQ(long_password.password, "");
  EXPECT_FALSE(long_password.credentials);
}

// Words match without regard to case; a word without '-' or '/' leaves the mode at serve.
TEST(CommandLineTest, Switches) {
  using V = std::vector<std::string>;
  EXPECT_EQ(ParseCommandLine(V{"-Embedding"}), Command::kServe);
  EXPECT_EQ(ParseCommandLine(V{}), Command::kServe);
  EXPECT_EQ(ParseCommandLine(V{"/regserver"}), Command::kRegister);
  EXPECT_EQ(ParseCommandLine(V{"-UNREGSERVER"}), Command::kUnregister);
  EXPECT_EQ(ParseCommandLine(V{"RegServer"}), Command::kServe);
}

}  // namespace
}  // namespace zv::http
