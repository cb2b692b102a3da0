// The engine over real song files: what each kind of input gives in the
// task record, and the program itself on a task file.
#include "engine/engine_batch.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "common/song_status.h"
#include "engine/catalog.h"
#include "engine/task_records.h"
#include "engine/testing/engine_test_util.h"
#include "platform/process.h"
#include "platform/test_support.h"

namespace zv {
namespace {

RecoTagInfo Task(const std::string& path, const char* src = "ZorvanMenu", int mode = 8) {
  RecoTagInfo r{};
  std::strncpy(r.filepath, path.c_str(), sizeof r.filepath - 1);
  std::strncpy(r.src, src, sizeof r.src - 1);
  r.bSuccess = mode;
  return r;
}

std::string Field(const char* f, std::size_t n) { return FieldText(f, n); }
#define TEXT(rec, field) Field((rec).field, sizeof (rec).field)

class EngineBatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(testing::TestCorpus().empty()) << "the test corpus could not be made";
    std::string error;
    auto catalog = Catalog::Open(catalog_path_, true, &error);
    ASSERT_TRUE(catalog) << error;
    for (const auto& f : testing::CorpusFiles("clean")) {
      if (f.song >= 500) continue;  // songs 500+ stay unknown
      FingerprintItems items;
      AudioFacts facts;
      ASSERT_EQ(FingerprintFile(f.path, kFingerprintSeconds, &items, &facts), DecodeStatus::kOk) << f.path;
      SongInfo s{0, 0, f.title, f.artist, f.album, "", "", "", "", "test"};
      ASSERT_EQ(catalog->Add(&s, items), AddResult::kAdded);
    }
  }

  testing::TempDir dir_;
  std::string catalog_path_ = dir_ / "catalog.db";
};

TEST_F(EngineBatchTest, EveryDirtyCopyIsRecognised) {
  std::vector<RecoTagInfo> recs;
  std::vector<testing::CorpusFile> files;
  for (const auto& f : testing::TestCorpus()) {
    if (f.kind != "dirty") continue;
    files.push_back(f);
    recs.push_back(Task(f.path));
  }
  ASSERT_EQ(recs.size(), 20u);
  auto lookup = MakeSongLookup({catalog_path_, "", ""});
  RecogniseRecords(&recs, lookup.get(), 2);
  for (std::size_t i = 0; i < recs.size(); ++i) {
    SCOPED_TRACE(files[i].variant + " " + files[i].path);
    EXPECT_EQ(recs[i].bSuccess, kStatusRecognised);
    EXPECT_EQ(TEXT(recs[i], title), files[i].title);
    EXPECT_EQ(TEXT(recs[i], artist), files[i].artist);
    EXPECT_EQ(TEXT(recs[i], album), files[i].album);
    EXPECT_EQ(TEXT(recs[i], infoProvider), "test");
    EXPECT_GT(recs[i].songid, 0);
    EXPECT_GT(recs[i].artistid, 0);
    // The file's own (wrong) tags are reported beside the answer.
    EXPECT_EQ(TEXT(recs[i], FileArtist), "Unknown Artist");
    EXPECT_EQ(TEXT(recs[i], filepath), files[i].path);
    EXPECT_EQ(TEXT(recs[i], src), "ZorvanMenu");
  }
}

TEST_F(EngineBatchTest, FillsWhatTheFileTells) {
  auto clean = testing::CorpusFiles("clean");
  RecoTagInfo a = Task(clean[0].path), b = Task(clean[0].path);
  FingerprintItems items;
  ASSERT_TRUE(AnalyseRecord(&a, &items));
  ASSERT_TRUE(AnalyseRecord(&b, &items));
  EXPECT_EQ(TEXT(a, FileTitle), clean[0].title);
  EXPECT_EQ(TEXT(a, FileArtist), clean[0].artist);
  EXPECT_EQ(TEXT(a, FileAlbum), clean[0].album);
  EXPECT_NEAR(a.nKbps, 128, 2);
  EXPECT_GE(a.unLength, 40u);
  EXPECT_LE(a.unLength, 60u);
  EXPECT_NE(a.fp[0] | a.fp[100] | a.fp[255], 0u);
  EXPECT_EQ(std::memcmp(a.fp, items.data(), sizeof a.fp), 0);
  // Equal audio gives equal signatures; other audio another one.
  EXPECT_EQ(a.sig1, b.sig1);
  EXPECT_EQ(a.sig2, b.sig2);
  RecoTagInfo c = Task(clean[1].path);
  ASSERT_TRUE(AnalyseRecord(&c, &items));
  EXPECT_NE(std::make_pair(a.sig1, a.sig2), std::make_pair(c.sig1, c.sig2));
}

TEST_F(EngineBatchTest, BadInputStillGetsAStatus) {
  std::ofstream(dir_ / "empty.mp3").close();
  std::ofstream(dir_ / "text.mp3") << "no audio here, only words\n";
  {
    std::ofstream g(dir_ / "garbage.mp3", std::ios::binary);
    for (int i = 0; i < 200000; ++i) g.put(static_cast<char>((i * 7919) >> 3));
  }
  auto unknown = testing::CorpusFiles("clean").back();  // song 501, not learned
  ASSERT_GE(unknown.song, 500);
  struct Case {
    std::string path;
    int status;
    bool analysed;  // fingerprint and tags filled
  } cases[] = {
      {dir_ / "missing.mp3", kStatusFileMissing, false},
      {"", kStatusFileMissing, false},
      {dir_ / "empty.mp3", kStatusNotInLibrary, false},
      {dir_ / "text.mp3", kStatusNotInLibrary, false},
      {dir_ / "garbage.mp3", kStatusNotInLibrary, false},
      {dir_.path(), kStatusNotInLibrary, false},
      {unknown.path, kStatusNotInLibrary, true},
  };
  std::vector<RecoTagInfo> recs;
  for (const auto& c : cases) recs.push_back(Task(c.path, "ZorvanUI", 0));
  auto lookup = MakeSongLookup({catalog_path_, "", ""});
  RecogniseRecords(&recs, lookup.get(), 2);
  for (std::size_t i = 0; i < recs.size(); ++i) {
    SCOPED_TRACE(cases[i].path);
    EXPECT_EQ(recs[i].bSuccess, cases[i].status);
    EXPECT_EQ(TEXT(recs[i], title), "");
    if (!cases[i].analysed) {
      // Nothing but the status changes.
      RecoTagInfo expect = Task(cases[i].path, "ZorvanUI", cases[i].status);
      EXPECT_EQ(std::memcmp(&recs[i], &expect, sizeof expect), 0);
    } else {
      EXPECT_NE(recs[i].sig1 | recs[i].sig2, 0u);
      EXPECT_EQ(TEXT(recs[i], FileTitle), unknown.title);
    }
  }
}

TEST_F(EngineBatchTest, AnAbsentServerMeansTryAgain) {
  auto clean = testing::CorpusFiles("clean");
  for (const std::string server : {"http://127.0.0.1:1", "file://otherhost/x.db", "", "/no/such/catalogue.db"}) {
    std::vector<RecoTagInfo> recs{Task(clean[0].path)};
    auto lookup = MakeSongLookup({server, "", ""});
    RecogniseRecords(&recs, lookup.get(), 1);
    EXPECT_EQ(recs[0].bSuccess, kStatusTimedOut) << server;
    EXPECT_EQ(TEXT(recs[0], FileTitle), clean[0].title) << server;
  }
}

TEST(ApplyAnswerTest, DailyLimitReadsAsTheUiExpects) {
  RecoTagInfo r = Task("/x.mp3");
  LookupAnswer a;
  a.outcome = LookupOutcome::kLimit;
  a.limit = 30;
  ApplyAnswer(a, &r);
  EXPECT_EQ(r.bSuccess, kStatusNotInLibrary);
  EXPECT_EQ(TEXT(r, title), "RECOLIMIT");
  EXPECT_EQ(TEXT(r, artist), "30");
}

TEST(TaskRecordsTest, ReadsWhatIsThereAndWritesItBack) {
  testing::TempDir dir;
  auto write = [&](std::int32_t count, std::size_t records, std::size_t extra_bytes) {
    std::string data(4 + records * sizeof(RecoTagInfo) + extra_bytes, '\0');
    std::memcpy(data.data(), &count, 4);
    for (std::size_t i = 0; i < records; ++i) {
      RecoTagInfo r = Task("/song" + std::to_string(i) + ".mp3");
      std::memcpy(data.data() + 4 + i * sizeof r, &r, sizeof r);
    }
    std::ofstream(dir / "t.dat", std::ios::binary) << data;
  };
  struct Case {
    std::int32_t count;
    std::size_t records, extra;
    std::size_t expect;
  } cases[] = {{3, 3, 0, 3}, {10, 3, 0, 3}, {-1, 2, 0, 0}, {0, 0, 0, 0}, {3, 2, 100, 2}, {1, 3, 0, 1}};
  for (const auto& c : cases) {
    write(c.count, c.records, c.extra);
    std::vector<RecoTagInfo> recs;
    std::string error;
    ASSERT_TRUE(ReadTaskRecords(dir / "t.dat", &recs, &error)) << error;
    ASSERT_EQ(recs.size(), c.expect) << c.count;
    for (std::size_t i = 0; i < recs.size(); ++i)
      EXPECT_EQ(TEXT(recs[i], filepath), "/song" + std::to_string(i) + ".mp3");
  }
  std::vector<RecoTagInfo> recs{Task("/a.mp3"), Task("/b.mp3")};
  std::string error;
  ASSERT_TRUE(WriteTaskRecords(dir / "t.dat", recs, &error)) << error;
  std::vector<RecoTagInfo> back;
  ASSERT_TRUE(ReadTaskRecords(dir / "t.dat", &back, &error));
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(std::memcmp(back.data(), recs.data(), 2 * sizeof(RecoTagInfo)), 0);
  EXPECT_EQ(std::filesystem::file_size(dir / "t.dat"), 4 + 2 * sizeof(RecoTagInfo));

  std::ofstream(dir / "short.dat") << "ab";
  EXPECT_FALSE(ReadTaskRecords(dir / "short.dat", &back, &error));
  EXPECT_FALSE(ReadTaskRecords(dir / "none.dat", &back, &error));
}

// The program as the service starts it: task file, catalogue, conf.ini.
TEST_F(EngineBatchTest, ProgramRewritesTheTaskFile) {
  auto clean = testing::CorpusFiles("clean");
  std::vector<RecoTagInfo> recs{Task(clean[1].path), Task(dir_ / "gone.mp3", "TTPlayer", 0),
                                Task(testing::CorpusFiles("wma")[2].path)};
  // A home with a space, and the task file spelt as the design's command line does.
  std::filesystem::create_directories(dir_ / "my home/Data");
  std::string error, task = dir_ / "my home/Data/taginfo.dat";
  ASSERT_TRUE(WriteTaskRecords(task, recs, &error));
  ProcessOptions o;
  o.argv = {std::string(std::getenv("ZV_BIN_DIR")) + "/ruvaZadezo", dir_ / "my home\\data\\taginfo.dat",
            "file://" + catalog_path_, dir_ / "my home\\conf.ini"};
  auto p = Process::Start(o, &error);
  ASSERT_TRUE(p) << error;
  ASSERT_EQ(p->Wait(std::chrono::seconds(60)), WaitResult::kExited);
  EXPECT_EQ(p->ExitCode(), 0);
  std::vector<RecoTagInfo> out;
  ASSERT_TRUE(ReadTaskRecords(task, &out, &error));
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].bSuccess, kStatusRecognised);
  EXPECT_EQ(TEXT(out[0], title), clean[1].title);
  EXPECT_EQ(out[1].bSuccess, kStatusFileMissing);
  EXPECT_EQ(TEXT(out[1], src), "TTPlayer");
  EXPECT_EQ(out[2].bSuccess, kStatusRecognised);
  EXPECT_EQ(TEXT(out[2], title), clean[2].title);

  o.argv.resize(1);
  p = Process::Start(o, &error);
  ASSERT_TRUE(p);
  p->Wait(std::chrono::seconds(10));
  EXPECT_EQ(p->ExitCode(), 2);  // usage
}

}  // namespace
}  // namespace zv
