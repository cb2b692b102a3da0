// The reference server in-process, driven over HTTP the way the engine, the
// UI and the service drive it.
#include "tools/zv-server/reco_server.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <fstream>

#include "engine/http_lookup.h"
#include "engine/engine_batch.h"
#include "engine/testing/engine_test_util.h"
#include "platform/process.h"
#include "platform/test_support.h"
#include "tools/zv-server/pad_base64.h"
#include "tools/zv-server/submission.h"

namespace zv {
namespace {

// Reads the whole file as bytes and gives an empty string when it cannot be opened.
std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

FingerprintItems Fingerprint(const std::string& path) {
  FingerprintItems items;
  AudioFacts facts;
  EXPECT_EQ(FingerprintFile(path, kFingerprintSeconds, &items, &facts), DecodeStatus::kOk) << path;
  return items;
}

class ZvServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(testing::TestCorpus().empty());
    Start(0);
  }

  // Resetting first destroys the previous server, whose destructor stops it, before a new one
  // opens the same catalogue file. The corpus is added only on the first Start, and later servers
  // reuse the file.
  void Start(int daily_limit) {
    server_.reset();
    ServerOptions o;
    o.catalog = dir_ / "catalog.db";
    o.daily_limit = daily_limit;
    server_ = std::make_unique<RecoServer>(o);
    std::string error;
    ASSERT_TRUE(server_->Start(&error)) << error;
    if (learned_) return;
    auto catalog = Catalog::Open(o.catalog, false, &error);
    for (const auto& f : testing::CorpusFiles("clean")) {
      // Only corpus songs numbered below 500 are learned, leaving the rest for lookups that must
      // not match.
      if (f.song >= 500) continue;
      SongInfo s{0, 0, f.title, f.artist, f.album, "", "", "", "", "corpus"};
      ASSERT_EQ(catalog->Add(&s, Fingerprint(f.path)), AddResult::kAdded);
    }
    learned_ = true;
  }

  LookupAnswer Lookup(const std::string& path, const std::string& user = "42") {
    return MakeHttpLookup(server_->Address(), ProxyChoice{}, user)->Lookup(Fingerprint(path), 0);
  }

  // Counts songs through a separate catalogue handle on the server's file, so additions made by
  // the server are visible.
  std::int64_t Songs() {
    std::string error;
    CatalogStats st;
    Catalog::Open(dir_ / "catalog.db", false, &error)->Stats(&st);
    return st.songs;
  }

  testing::TempDir dir_;
  std::unique_ptr<RecoServer> server_;
  bool learned_ = false;
};

TEST_F(ZvServerTest, EngineLookupsFindKnownSongsOnly) {
  // A noisy copy of a learned song must match with a bit error rate under 0.3, while the last
  // clean file must not match.
  auto dirty = testing::CorpusFiles("noise20");
  LookupAnswer a = Lookup(dirty[1].path);
  ASSERT_EQ(a.outcome, LookupOutcome::kMatch) << a.error;
  EXPECT_EQ(a.song.title, dirty[1].title);
  EXPECT_EQ(a.song.provider, "corpus");
  EXPECT_LT(a.ber, 0.3);
  EXPECT_EQ(Lookup(testing::CorpusFiles("clean").back().path).outcome, LookupOutcome::kNoMatch);

  httplib::Client c(server_->Address());
  const std::string long_user = "{\"fp\": [1], \"user\": \"" + std::string(64, 'u') + "\"}";
  // Each body must get 400: empty, not an object, no items, a negative item, one past the largest
  // 32-bit unsigned value, an fp that is not a list, and a user of 64 characters.
  for (const std::string& bad : {std::string(), std::string("[]"), std::string("{\"fp\": []}"),
                                 std::string("{\"fp\": [1, -2]}"), std::string("{\"fp\": [4294967296]}"),
                                 std::string("{\"fp\": \"x\"}"), long_user}) {
    auto r = c.Post("/reco/lookup", bad, "application/json");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 400) << bad;
  }
}

TEST_F(ZvServerTest, ASubmittedClipTeachesTheSong) {
  auto unknown = testing::CorpusFiles("clean").back();
  std::string clip = dir_ / "clip.mp3";
  ProcessOptions o;
  // ffmpeg cuts 7 seconds from 20 seconds into the unknown song and writes them as an MP3, which
  // becomes the submitted clip.
  o.argv = {"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-ss", "20", "-t", "7", "-i", unknown.path, clip};
  auto p = Process::Start(o);
  ASSERT_TRUE(p);
  ASSERT_EQ(p->Wait(std::chrono::seconds(30)), WaitResult::kExited);
  Submission s{"1.0.0", "42", "Learned Title", "Learned Artist", "Learned Album", "me", ReadFile(clip)};

  httplib::Client c(server_->Address());
  const std::int64_t before = Songs();
  auto bad = [&](Submission x, const char* why) {
    auto r = c.Post("/", EncodeSubmission(x), "application/octet-stream");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 400) << why;
  };
  // Each bad copy breaks one rule: an empty title, an artist of exactly 96 bytes, or a clip that
  // cannot be fingerprinted.
  Submission t = s;
  t.title = "";
  bad(t, "empty title");
  t = s;
  t.artist = std::string(96, 'a');
  bad(t, "artist of 96 bytes");
  t = s;
  t.clip = "this is no audio at all, just text bytes";
  bad(t, "clip not audio");
  // The raw bodies are not PadBase64; lack later fields and the zero byte; have the wrong prefix;
  // carry a DROP action; and have a clip "QQ" that is not a multiple of four characters.
  for (std::string body : {std::string("not base64!"), PadBase64Encode("2%09SRC:|ACT:COMMIT|U:|T:a|AR:b"),
                           PadBase64Encode(std::string("1%09SRC:1|ACT:COMMIT|U:|T:a|AR:b|AB:|BY:|LEN:1|QQ") + '\0'),
                           PadBase64Encode(std::string("2%09SRC:1|ACT:DROP|U:|T:a|AR:b|AB:|BY:|LEN:1|QQ") + '\0'),
                           PadBase64Encode(std::string("2%09SRC:1|ACT:COMMIT|U:|T:a|AR:b|AB:|BY:|LEN:9|QQ") + '\0')}) {
    auto r = c.Post("/", body, "application/octet-stream");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 400) << body;
  }
  // None of the refused submissions may add a song.
  EXPECT_EQ(Songs(), before);

  auto r = c.Post("/", EncodeSubmission(s), "application/octet-stream");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200) << r->body;
  EXPECT_EQ(Songs(), before + 1);
  // The full song is found by the fingerprint learned from its short clip, with the submitted
  // texts and provider "user".
  LookupAnswer a = Lookup(unknown.path);
  ASSERT_EQ(a.outcome, LookupOutcome::kMatch);
  EXPECT_EQ(a.song.title, "Learned Title");
  EXPECT_EQ(a.song.artist, "Learned Artist");
  EXPECT_EQ(a.song.album, "Learned Album");
  EXPECT_EQ(a.song.provider, "user");
}

TEST_F(ZvServerTest, DailyLimitAnswersRecolimitPerUser) {
  // A fresh server with a limit of 2; the catalogue file from SetUp is reused as is.
  Start(2);
  auto file = testing::CorpusFiles("64k")[0].path;
  EXPECT_EQ(Lookup(file, "7").outcome, LookupOutcome::kMatch);
  EXPECT_EQ(Lookup(file, "7").outcome, LookupOutcome::kMatch);
  LookupAnswer a = Lookup(file, "7");
  ASSERT_EQ(a.outcome, LookupOutcome::kLimit);
  EXPECT_EQ(a.limit, 2);
  // User "8" has a count of its own, so user 7 reaching the limit does not affect it.
  EXPECT_EQ(Lookup(file, "8").outcome, LookupOutcome::kMatch);

  DailyLimit limit(1);
  auto day = std::chrono::sys_days(std::chrono::year(2026) / 12 / 12);
  // Hours 1 and 23 fall on the same UTC day, so the second call is refused; hour 25 starts a new
  // day and clears the counts.
  EXPECT_TRUE(limit.Allow("u", day + std::chrono::hours(1)));
  EXPECT_FALSE(limit.Allow("u", day + std::chrono::hours(23)));
  EXPECT_TRUE(limit.Allow("u", day + std::chrono::hours(25)));
}

TEST_F(ZvServerTest, ConnectionCheckServerListAndReports) {
  httplib::Client c(server_->Address());
  auto ms = c.Get("/u/ms?s=12;AAAA");
  ASSERT_TRUE(ms);
  EXPECT_EQ(ms->status, 200);
  auto cs = c.Get("/c/s?s=12;AAAA");
  ASSERT_TRUE(cs);
  // The listen host is not a wildcard, so the list names the server's own Address.
  EXPECT_NE(cs->body.find("[RecoServerList]\r\nsvrnum=1\r\nrecosvr0=" + server_->Address() + "\r\n"), std::string::npos);
  EXPECT_NE(cs->body.find("updatesvr0=" + server_->Address()), std::string::npos);

  // Two report lines joined by "%0D%0A" are stored as two file lines.
  auto rep = c.Post("/report", "SRC:1.0|ACT:RECOCOUNT|U:4|FROM:MENU|NUM:3%0D%0ASRC:1.0|ACT:COMMIT|U:4|FILE:%0D%0A",
                    "text/plain");
  ASSERT_TRUE(rep);
  EXPECT_EQ(rep->status, 200);
  // The empty body and the non-SRC line both get 400 and append nothing, so the file holds just
  // the two lines.
  for (const char* bad : {"", "hello%0D%0A"}) {
    auto r = c.Post("/report", bad, "text/plain");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 400) << bad;
  }
  // No reports path was set, so the lines go next to the catalogue with ".reports" added.
  EXPECT_EQ(ReadFile(dir_ / "catalog.db.reports"),
            "SRC:1.0|ACT:RECOCOUNT|U:4|FROM:MENU|NUM:3\nSRC:1.0|ACT:COMMIT|U:4|FILE:\n");
}

// A server that answers nonsense must not be taken for an answer.
TEST(HttpLookupTest, GarbageAnswersAreFailures) {
  // Three fake endpoints answer HTML, a 503 with JSON, and a match without a usable song; each
  // must come back as kFailed with error text.
  httplib::Server fake;
  fake.Post("/a/reco/lookup", [](const httplib::Request&, httplib::Response& r) { r.set_content("<html>", "text/html"); });
  fake.Post("/b/reco/lookup", [](const httplib::Request&, httplib::Response& r) {
    r.status = 503;
    r.set_content("{\"result\":\"none\"}", "application/json");
  });
  fake.Post("/c/reco/lookup", [](const httplib::Request&, httplib::Response& r) {
    r.set_content("{\"result\":\"match\",\"song\":{}}", "application/json");
  });
  int port = fake.bind_to_any_port("127.0.0.1");
  std::thread t([&] { fake.listen_after_bind(); });
  FingerprintItems q = testing::SyntheticFingerprint(1, 100);
  for (const char* path : {"/a", "/b/", "/c"}) {
    auto lookup = MakeHttpLookup("http://127.0.0.1:" + std::to_string(port) + path, ProxyChoice{}, "");
    LookupAnswer a = lookup->Lookup(q, 0);
    EXPECT_EQ(a.outcome, LookupOutcome::kFailed) << path;
    EXPECT_FALSE(a.error.empty());
  }
  fake.stop();
  t.join();
}

TEST(PadBase64Test, PadsWithEqualsBytesBeforeEncoding) {
  // "abcd" is padded to six bytes and gives eight characters. "abc" needs no padding, and the
  // empty input gives nothing.
  EXPECT_EQ(PadBase64Encode("abcd").size(), 8u);
  EXPECT_EQ(PadBase64Encode("abc"), "YWJj");
  EXPECT_EQ(PadBase64Encode(""), "");
  EXPECT_EQ(*PadBase64Decode(PadBase64Encode("abcd")), "abcd==");
  // Three characters are not a whole group, and '=' is outside the alphabet, so both inputs are
  // refused.
  EXPECT_FALSE(PadBase64Decode("YWJ"));
  EXPECT_FALSE(PadBase64Decode("YW=j"));
}

TEST(ProxyChoiceTest, ReadsConfIni) {
  testing::TempDir dir;
  // ProxyPort has no value, which must read as 0.
  std::ofstream(dir / "conf.ini") << "[PROXY]\nConType=2\nProxyServer=proxy.lan\nProxyPort=\nUserName=u\nPassword=p\n";
  ProxyChoice p = ReadProxyChoice(dir / "conf.ini");
  EXPECT_EQ(p.type, 2);
  EXPECT_EQ(p.host, "proxy.lan");
  EXPECT_EQ(p.port, 0);
  EXPECT_EQ(p.user, "u");
  EXPECT_EQ(ReadProxyChoice(dir / "missing.ini").type, 0);
  // Lowercase section and key names are not taken as the proxy settings, so the type stays 0 as
  // for a missing file.
  std::ofstream(dir / "odd.ini") << "[proxy]\nContype=9\n";
  EXPECT_EQ(ReadProxyChoice(dir / "odd.ini").type, 0);
}

}  // namespace
}  // namespace zv
