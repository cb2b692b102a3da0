// HttpEngine against the loopback server, in-process.
#include "http_component/http_engine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/integration/http/loopback_server.h"

namespace zv::http {
namespace {

using zv::testing::LoopbackServer;
using zv::testing::PatternBytes;

// Turns the body bytes into a string so that EXPECT_EQ prints readable text.
std::string Text(const std::vector<std::uint8_t>& v) { return std::string(v.begin(), v.end()); }

// A file that is missing or cannot be read gives an empty string.
std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Truncates first, so the file holds exactly these bytes.
void WriteFile(const std::filesystem::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The random seed and the test name keep folders of different runs and tests apart.
    dir_ = std::filesystem::temp_directory_path() /
           ("zv-http-engine-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  LoopbackServer server_;
  HttpEngine engine_;
  std::filesystem::path dir_;
};

TEST_F(EngineTest, GetReturnsTheFinalHeaderAndTheBody) {
  Response r;
  // A GET with body text: seen[0].body below shows the text is not sent. Passing -1 as the
  // time-out still succeeds.
  ASSERT_TRUE(engine_.Request(server_.Url("/ok"), 0, -1, "ignored", &r));
  EXPECT_EQ(engine_.status(), 200);
  EXPECT_EQ(Text(r.content), "hello");
  EXPECT_TRUE(r.header.starts_with("HTTP/1.1 200")) << r.header;
  // The header is the full block up to and including the empty line.
  EXPECT_TRUE(r.header.ends_with("\r\n\r\n"));
  EXPECT_NE(r.header.find("Content-Length: 5\r\n"), std::string::npos);
  // The pre-routing hook records each request, so this shows the engine made exactly one request.
  auto seen = server_.Requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "GET");
  EXPECT_EQ(seen[0].user_agent, "DIDADU(0.9/;p)");
  EXPECT_EQ(seen[0].body, "");

  // Without a scheme: host, colon, port and path.
  ASSERT_TRUE(engine_.Request("127.0.0.1:" + std::to_string(server_.port()) + "/ok", 0, 5000, "", &r));
  EXPECT_EQ(Text(r.content), "hello");
}

TEST_F(EngineTest, StatusCodesAndRedirects) {
  struct Case {
    const char* path;
    bool ok;
    int status;
  } cases[] = {{"/status/404", false, 404}, {"/status/500", false, 500}, {"/status/204", false, 204},
               {"/redirect", true, 200}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    Response r;
    EXPECT_EQ(engine_.Request(server_.Url(c.path), 0, 5000, "", &r), c.ok);
    EXPECT_EQ(engine_.status(), c.status);
    if (c.ok) {
      EXPECT_EQ(Text(r.content), "hello");
      // The header belongs to the response after the redirect, so it has no trace of the 302.
      EXPECT_EQ(r.header.find("302"), std::string::npos) << "only the final response's header";
    } else {
      EXPECT_TRUE(r.content.empty());
    }
  }
  // Nobody listening: no status at all.
  Response r;
  // A port that was just closed, so the connection is refused.
  int dead = zv::testing::FreeLoopbackPort();
  EXPECT_FALSE(engine_.Request("http://127.0.0.1:" + std::to_string(dead) + "/ok", 0, 5000, "", &r));
  // With no response at all, the status is 0 and not an HTTP code.
  EXPECT_EQ(engine_.status(), 0);
}

TEST_F(EngineTest, PostSendsAFormBodyAndOtherMethodsGet) {
  Response r;
  ASSERT_TRUE(engine_.Request(server_.Url("/echo"), kMethodPost, 5000, "a=1&b=2", &r));
  EXPECT_EQ(Text(r.content), "POST|application/x-www-form-urlencoded|a=1&b=2");
  ASSERT_TRUE(engine_.Request(server_.Url("/echo"), kMethodPost, 5000, "", &r));
  EXPECT_EQ(Text(r.content), "POST|application/x-www-form-urlencoded|");
  // An unknown method number such as 2 goes out as a GET, without a body or Content-Type.
  ASSERT_TRUE(engine_.Request(server_.Url("/echo"), 2, 5000, "a=1", &r));
  EXPECT_EQ(Text(r.content), "GET||");
}

TEST_F(EngineTest, BodiesWithoutOrWithAWrongLength) {
  Response r;
  // Chunked, larger than one growth step of the old buffer.
  ASSERT_TRUE(engine_.Request(server_.Url("/chunked?n=250000"), 0, 5000, "", &r));
  // 250000 bytes arrive as 250 chunks of 1000 bytes and must be joined in order.
  EXPECT_EQ(Text(r.content), PatternBytes(0, 250000));
  // Fewer bytes than declared: not a whole response.
  EXPECT_FALSE(engine_.Request(server_.Url("/short"), 0, 5000, "", &r));
}

TEST_F(EngineTest, RefusesABodyAboveTheLimit) {
  Response r;
  // The limit applies whether the size is declared up front or found only while reading chunks.
  EXPECT_FALSE(engine_.Request(server_.Url("/file/5000"), 0, 5000, "", &r, 4096));
  EXPECT_FALSE(engine_.Request(server_.Url("/chunked?n=5000"), 0, 5000, "", &r, 4096));
  // Exactly 4096 bytes passes, so the limit is inclusive.
  EXPECT_TRUE(engine_.Request(server_.Url("/file/4096"), 0, 5000, "", &r, 4096));
  EXPECT_EQ(r.content.size(), 4096u);
}

TEST_F(EngineTest, TimeOutAbortsAndLeavesTheEngineUsable) {
  Response r;
  auto start = std::chrono::steady_clock::now();
  // The route sleeps 3000 ms and the time-out is 300 ms. Finishing within 2500 ms shows the
  // request was cut off instead of waiting for the server.
  EXPECT_FALSE(engine_.Request(server_.Url("/slow?ms=3000"), 0, 300, "", &r));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2500));
  // A timed-out request has no status.
  EXPECT_EQ(engine_.status(), 0);
  EXPECT_FALSE(engine_.Request(server_.Url("/ok"), 0, 0, "", &r));  // 0: fails at once
  ASSERT_TRUE(engine_.Request(server_.Url("/ok"), 0, 5000, "", &r));
  EXPECT_EQ(Text(r.content), "hello");
}

TEST_F(EngineTest, HttpsSpeaksTls) {
  // A plain HTTP server cannot answer a TLS handshake.
  Response r;
  std::string url = "https://127.0.0.1:" + std::to_string(server_.port()) + "/ok";
  EXPECT_FALSE(engine_.Request(url, 0, 5000, "", &r));
  EXPECT_FALSE(engine_.DownloadFile(url, (dir_ / "tls").string()));
}

TEST_F(EngineTest, DownloadsAndResumes) {
  auto file = dir_ / "song.bin";
  // The ratio is -1 before any download has run.
  EXPECT_EQ(engine_.DownloadRatio(), -1.0);
  ASSERT_TRUE(engine_.DownloadFile(server_.Url("/file/300000"), file.string()));
  EXPECT_EQ(ReadFile(file), PatternBytes(0, 300000));
  EXPECT_EQ(engine_.DownloadRatio(), 1.0);

  // A partial file: only the rest is asked for and appended.
  WriteFile(file, PatternBytes(0, 120000));
  // With 120000 bytes already on disk, only bytes 120000 and beyond are asked for. The rest is
  // appended, giving the full 300000.
  ASSERT_TRUE(engine_.DownloadFile(server_.Url("/file/300000"), file.string()));
  EXPECT_EQ(ReadFile(file), PatternBytes(0, 300000));
  EXPECT_EQ(server_.Requests().back().range, "bytes=120000-");

  // A server that ignores the range sends everything: the file starts over.
  WriteFile(file, std::string(1000, 'x'));
  // The 1000 'x' bytes are discarded because the whole body came back, and the file is rewritten
  // from the start.
  ASSERT_TRUE(engine_.DownloadFile(server_.Url("/norange/5000"), file.string()));
  EXPECT_EQ(ReadFile(file), PatternBytes(0, 5000));
}

TEST_F(EngineTest, FailedDownloadsKeepThePartialFile) {
  auto file = dir_ / "part.bin";
  // Shorter than declared: fails, and the part stays for the next try.
  EXPECT_FALSE(engine_.DownloadFile(server_.Url("/short"), file.string()));
  // The 100 bytes sent before the connection broke stay in the file, and the ratio shows the
  // download did not complete.
  EXPECT_EQ(ReadFile(file), PatternBytes(0, 100));
  EXPECT_LT(engine_.DownloadRatio(), 1.0);
  // An error status writes nothing.
  EXPECT_FALSE(engine_.DownloadFile(server_.Url("/status/404"), file.string()));
  // The 404 leaves the earlier 100 bytes untouched.
  EXPECT_EQ(ReadFile(file), PatternBytes(0, 100));
  // An empty URL or an empty file path fails.
  EXPECT_FALSE(engine_.DownloadFile("", file.string()));
  EXPECT_FALSE(engine_.DownloadFile(server_.Url("/ok"), ""));
}

TEST_F(EngineTest, DownloadWithoutALengthHasNoRatio) {
  auto file = dir_ / "chunked.bin";
  ASSERT_TRUE(engine_.DownloadFile(server_.Url("/chunked?n=70000"), file.string()));
  EXPECT_EQ(ReadFile(file), PatternBytes(0, 70000));
  // Without a declared length no ratio can be worked out, so it stays at -1 even after a
  // successful download.
  EXPECT_EQ(engine_.DownloadRatio(), -1.0);
}

TEST_F(EngineTest, FastestServerRace) {
  LoopbackServer slow;
  slow.SetDelay(std::chrono::milliseconds(2000));
  std::string dead = "http://127.0.0.1:" + std::to_string(zv::testing::FreeLoopbackPort());
  std::string fast = server_.Url("/ok");

  auto start = std::chrono::steady_clock::now();
  // The empty entry and the refused port are skipped. The result comes within 1500 ms, so the race
  // does not wait for slow's 2000 ms.
  EXPECT_EQ(engine_.FastestServer({dead, slow.Url("/ok"), "", fast}), fast);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
  // A server that answers with an error loses to a slower good one.
  EXPECT_EQ(engine_.FastestServer({server_.Url("/status/404"), slow.Url("/ok")}), slow.Url("/ok"));
  EXPECT_EQ(engine_.FastestServer({dead, dead}), std::nullopt);
  EXPECT_EQ(engine_.FastestServer({}), std::nullopt);
  // 65 entries are refused outright, while 64 are accepted.
  EXPECT_EQ(engine_.FastestServer(std::vector<std::string>(65, fast)), std::nullopt);
  EXPECT_EQ(engine_.FastestServer(std::vector<std::string>(64, fast)), fast);
  // Nobody answers within the limit.
  EXPECT_EQ(engine_.FastestServer({slow.Url("/ok")}, std::chrono::milliseconds(300)), std::nullopt);
}

}  // namespace
}  // namespace zv::http
