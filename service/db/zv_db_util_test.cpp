/*
 * Tests ZvDBUtil against a real SQLite file. The fixture creates the schema in a temporary
 * directory and points an object at it with a short busy time-out, and helper methods open their
 * own connections to check what each call wrote. The cases cover the interface table, quoting of
 * apostrophes, S_FALSE for unknown rows, field and fingerprint round trips, path limits and NUL
 * cuts, list ordering and counts, the task batch and its partial failure, unusable files, the log
 * lines, and Init reading the home from the registry.
 */
#include "service/db/zv_db_util.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "com/task_mem.h"
#include "common/registry_names.h"
#include "common/song_status.h"
#include "platform/registry.h"
#include "platform/test_support.h"
#include "platform/text.h"
#include "service/db/schema.h"
#include "service/db/sqlite_db.h"

namespace zv {
namespace {

using testing::ReadFile;
using testing::ScopedEnv;
using testing::TempDir;

InitTaskInfo Task(const std::string& path) {
  InitTaskInfo t{};
  // The path is copied whole into the fixed field.
  CopyWholeToField(t.filepath, path);
  t.status = 3;  // ignored: tasks are recorded as waiting
  return t;
}

class ZvDBUtilTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_ / "Data/my.dat";
    std::string error;
    // The schema must exist first, since the object opens only existing files.
    ASSERT_TRUE(CreateSongDatabase(path_, &error)) << error;
    // Attach takes over the creation reference, and the 300 ms busy time-out keeps any lock wait
    // short.
    db_ = ComPtr<ZvDBUtil>::Attach(new ZvDBUtil(path_, 300));
  }

  // Direct access to the file, to check what the calls wrote.
  std::int64_t Number(const std::string& sql) {
    SqliteDb db;
    SqliteStatement stmt;
    EXPECT_TRUE(db.Open(path_, 1000) && db.Prepare(sql, &stmt)) << sql;
    // -999 stands for "no row", so an empty result cannot pass for 0.
    return stmt.Step() == StepResult::kRow ? stmt.Int64(0) : -999;
  }
  std::string Text(const std::string& sql) {
    SqliteDb db;
    SqliteStatement stmt;
    EXPECT_TRUE(db.Open(path_, 1000) && db.Prepare(sql, &stmt)) << sql;
    // "<no row>" likewise keeps an empty result apart from an empty text.
    return stmt.Step() == StepResult::kRow ? std::string(stmt.Text(0)) : "<no row>";
  }
  void Exec(const std::string& sql) {
    SqliteDb db;
    ASSERT_TRUE(db.Open(path_, 1000) && db.Exec(sql)) << sql << ": " << db.error().description;
  }

  MusicInfo Info(const std::string& path) {
    MusicInfo info{};
    // A failing lookup is reported, but the zeroed record is still returned so the checks that
    // follow fail visibly.
    EXPECT_EQ(db_->GetSongInfo(path, &info), S_OK) << path;
    return info;
  }

  std::vector<MusicInfo> OldSongs(int count, HRESULT expect = S_OK) {
    MusicInfo* infos = nullptr;
    // n carries the request in and the returned count out, and a null array is read as no rows.
    int n = count;
    EXPECT_EQ(db_->GetOldSongList(&infos, &n), expect);
    std::vector<MusicInfo> out(infos, infos + (infos ? n : 0));
    CoTaskMemFree(infos);
    return out;
  }

  std::vector<InitTaskInfo> Waiting() {
    InitTaskInfo* infos = nullptr;
    // Starting at -1 proves the call writes *pCount: S_OK is expected only when the count becomes
    // positive.
    int n = -1;
    HRESULT hr = db_->GetWaitingSongList(&infos, &n);
    EXPECT_EQ(hr, n > 0 ? S_OK : S_FALSE);
    // When nothing is waiting, the array must stay null.
    if (n == 0) {
      EXPECT_EQ(infos, nullptr);
    }
    std::vector<InitTaskInfo> out(infos, infos + (infos ? n : 0));
    CoTaskMemFree(infos);
    return out;
  }

  TempDir dir_;
  std::string path_;
  ComPtr<ZvDBUtil> db_;
};

TEST_F(ZvDBUtilTest, GivesItsTwoInterfacesOnly) {
  ComPtr<IZvDBUtil> util;
  ASSERT_EQ(CreateZvDBUtil(IID_IZvDBUtil, util.PutVoid()), S_OK);
  ComPtr<IUnknown> unk;
  EXPECT_EQ(util->QueryInterface(IID_IUnknown, unk.PutVoid()), S_OK);
  // other starts non-null so the test can see QueryInterface clear it on E_NOINTERFACE.
  void* other = reinterpret_cast<void*>(1);
  EXPECT_EQ(util->QueryInterface(IID_IZvRecAgent, &other), E_NOINTERFACE);
  EXPECT_EQ(other, nullptr);
  // The factory gives the same refusal for an ID it does not serve.
  EXPECT_EQ(CreateZvDBUtil(IID_ICallback, &other), E_NOINTERFACE);
}

TEST_F(ZvDBUtilTest, StoresAndFindsPathsWithApostrophes) {
  // Apostrophes in both directory and file name check that the statement text quotes them, and the
  // row must hold the path exactly.
  const std::string path = "/music/it's/Rock 'n' Roll.mp3";
  ASSERT_EQ(db_->InsertSong(path, kStatusRecognising), S_OK);
  MusicInfo info = Info(path);
  EXPECT_STREQ(info.filepath, path.c_str());
  EXPECT_STREQ(info.filename, "Rock 'n' Roll.mp3");
  EXPECT_EQ(info.status, kStatusRecognising);
  EXPECT_EQ(info.bVisited, 1);
  EXPECT_EQ(Text("select SONG_LOCATION from SONG_PLUGIN_TABLE"), path);
  // Packs three columns into one number, each below 10: 801 is SONG_IS_DISK 1, SONG_TYPE 0 and
  // SONG_STATUS 8.
  EXPECT_EQ(Number("select SONG_IS_DISK + SONG_TYPE*10 + SONG_STATUS*100 from SONG_PLUGIN_TABLE"), 801);

  int id = 0;
  ASSERT_EQ(db_->SaveSongInfoAndDisplay(path, MusicInfo{}, &id), S_OK);
  // The id from SaveSongInfoAndDisplay must be the row's ID, and a lookup by that id must give the
  // same bytes as the lookup by path.
  EXPECT_EQ(id, Number("select ID from SONG_PLUGIN_TABLE"));
  MusicInfo by_id{};
  ASSERT_EQ(db_->GetSongInfobyID(id, &by_id), S_OK);
  EXPECT_EQ(std::memcmp(&by_id, &info, sizeof info), 0);
}

TEST_F(ZvDBUtilTest, UnknownSongsAnswerSFalseAndLeaveOutputsAlone) {
  MusicInfo info;
  // The 0x5A fill shows whether a call wrote its output: after S_FALSE every byte must still be
  // 0x5A.
  std::memset(&info, 0x5A, sizeof info);
  MusicFP fp;
  std::memset(&fp, 0x5A, sizeof fp);
  int id = 77;
  EXPECT_EQ(db_->GetSongInfo("/none.mp3", &info), S_FALSE);
  EXPECT_EQ(db_->GetSongInfobyID(12, &info), S_FALSE);
  EXPECT_EQ(db_->GetSongFP("/none.mp3", &fp), S_FALSE);
  EXPECT_EQ(db_->SaveSongInfoAndDisplay("/none.mp3", MusicInfo{}, &id), S_FALSE);
  EXPECT_EQ(db_->IsSongExisted(1, 2), S_FALSE);
  EXPECT_EQ(info.bVisited, 0x5A);
  EXPECT_EQ(fp.sig1, 0x5A5A5A5Au);
  EXPECT_EQ(id, 77);
  // Changes of rows that do not exist succeed and change nothing.
  EXPECT_EQ(db_->UpdateSongInfo("/none.mp3", MusicInfo{}, MusicFP{}), S_OK);
  EXPECT_EQ(db_->SetSongStatus("/none.mp3", 1), S_OK);
  EXPECT_EQ(db_->DeleteSong("/none.mp3"), S_OK);
  EXPECT_EQ(Number("select count(*) from SONG_PLUGIN_TABLE"), 0);
}

MusicInfo FullInfo(const std::string& path) {
  MusicInfo info{};
  // Each text differs from the others so a swapped column shows up, and the apostrophe and the
  // non-ASCII title test quoting and UTF-8.
  std::strcpy(info.FileTitle, "File 'Title'");
  std::strcpy(info.FileArtist, "File Artist");
  std::strcpy(info.FileAlbum, "File Album");
  std::strcpy(info.RecogTitle, "标题");
  std::strcpy(info.RecogArtist, "Recog Artist");
  std::strcpy(info.RecogAlbum, "Recog Album");
  std::strcpy(info.comment, "comment");
  std::strcpy(info.infoProvider, "provider");
  std::strcpy(info.artisttype, "band");
  std::strcpy(info.lang, "zh");
  std::strcpy(info.corp, "corp");
  std::strcpy(info.year, "2006");
  info.songid = 4711;
  info.artistid = -5;
  info.status = kStatusRecognised;
  info.bVisited = 0;
  std::strcpy(info.filepath, path.c_str());
  return info;
}

TEST_F(ZvDBUtilTest, UpdateSongInfoWritesEveryFieldAndTheFingerprint) {
  ASSERT_EQ(db_->InsertSong("/a.mp3", kStatusRecognising), S_OK);
  MusicFP fp{};
  // Word i is (i+1)*0x01010101 in unsigned arithmetic, for example 0x01010101 and then 0x02020202,
  // so every word is non-zero and they differ from one another.
  for (int i = 0; i < 256; ++i) fp.fp[i] = static_cast<UI4>((i + 1) * 0x01010101u);
  fp.sig1 = 0x80000001u;  // above 2^31: stored as a negative number
  fp.sig2 = 0xFFFFFFFFu;
  ASSERT_EQ(db_->UpdateSongInfo("/a.mp3", FullInfo("/a.mp3"), fp), S_OK);

  MusicInfo info = Info("/a.mp3");
  EXPECT_STREQ(info.FileTitle, "File 'Title'");
  EXPECT_STREQ(info.RecogTitle, "标题");
  EXPECT_STREQ(info.RecogAlbum, "Recog Album");
  EXPECT_EQ(info.status, kStatusRecognised);
  EXPECT_EQ(info.bVisited, 0);
  EXPECT_EQ(info.comment[0], 0) << "selected but not mapped";
  // Concatenates columns the mapping does not return, to show UpdateSongInfo stored corp, year,
  // artist type, provider, language, comment and both ids.
  EXPECT_EQ(Text("select SONG_RECOG_CORP || SONG_RECOG_PROTIME || SONG_DISP_ARTIST || SONG_QUERY_INFO || "
                 "SONG_RECOG_LANG || SONG_COMMENT || SONG_RECOG_ID || SONG_RECOG_ARTIST_ID from SONG_PLUGIN_TABLE"),
            "corp2006bandproviderzhcomment4711-5");
  // 0x80000001 read as a signed 32-bit value is -2147483647.
  EXPECT_EQ(Number("select SONG_RECOG_SIG1 from SONG_PLUGIN_TABLE"), -2147483647);

  MusicFP back{};
  ASSERT_EQ(db_->GetSongFP("/a.mp3", &back), S_OK);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(back.fp[i], fp.fp[i]) << i;
  EXPECT_EQ(back.sig1, fp.sig1);
  EXPECT_EQ(back.sig2, fp.sig2);
  // Both signatures must match, so changing only sig2 finds nothing.
  EXPECT_EQ(db_->IsSongExisted(0x80000001u, 0xFFFFFFFFu), S_OK);
  EXPECT_EQ(db_->IsSongExisted(0x80000001u, 0xFFFFFFFEu), S_FALSE);

  // A zero fingerprint and signature leave the stored ones as they are.
  ASSERT_EQ(db_->UpdateSongInfo("/a.mp3", FullInfo("/a.mp3"), MusicFP{}), S_OK);
  ASSERT_EQ(db_->GetSongFP("/a.mp3", &back), S_OK);
  EXPECT_EQ(std::memcmp(&back, &fp, sizeof fp), 0);
}

TEST_F(ZvDBUtilTest, UpdateSongInfoRenamesByTheNewPathAndKeepsItWhenNoneIsGiven) {
  ASSERT_EQ(db_->InsertSong("/old.mp3", 0), S_OK);
  // FullInfo carries a new filepath, so the update moves the row's key: the old path finds
  // nothing, and the filename follows the new path.
  ASSERT_EQ(db_->UpdateSongInfo("/old.mp3", FullInfo("/dir/new.mp3"), MusicFP{}), S_OK);
  // A null output is refused with E_POINTER before any lookup.
  EXPECT_EQ(db_->GetSongInfo("/old.mp3", nullptr), E_POINTER);
  MusicInfo info;
  EXPECT_EQ(db_->GetSongInfo("/old.mp3", &info), S_FALSE);
  EXPECT_STREQ(Info("/dir/new.mp3").filename, "new.mp3");

  ASSERT_EQ(db_->UpdateSongInfo("/dir/new.mp3", FullInfo(""), MusicFP{}), S_OK);
  EXPECT_EQ(db_->GetSongInfo("/dir/new.mp3", &info), S_OK) << "an empty new path keeps the row's key";
}

TEST_F(ZvDBUtilTest, InsertingAKnownPathChangesOnlyItsStatus) {
  ASSERT_EQ(db_->InsertSong("/a.mp3", 0), S_OK);
  MusicFP fp{};
  fp.fp[0] = 9;
  fp.sig1 = 3;
  ASSERT_EQ(db_->UpdateSongInfo("/a.mp3", FullInfo("/a.mp3"), fp), S_OK);
  // A snapshot of columns that inserting a known path must leave alone. quote(ID) puts the id into
  // the text.
  std::string before = Text("select quote(ID) || SONG_RECOG_TITLE || SONG_RECOG_FP || SONG_RECOG_SIG1 || "
                            "SONG_CURRENT || SONG_COMMENT from SONG_PLUGIN_TABLE");
  ASSERT_EQ(db_->InsertSong("/a.mp3", kStatusTimedOut), S_OK);
  EXPECT_EQ(Number("select count(*) from SONG_PLUGIN_TABLE"), 1);
  EXPECT_EQ(Number("select SONG_STATUS from SONG_PLUGIN_TABLE"), kStatusTimedOut);
  EXPECT_EQ(Text("select quote(ID) || SONG_RECOG_TITLE || SONG_RECOG_FP || SONG_RECOG_SIG1 || SONG_CURRENT || "
                 "SONG_COMMENT from SONG_PLUGIN_TABLE"),
            before);
}

TEST_F(ZvDBUtilTest, InsertRefusesPathsThatARecordCannotCarry) {
  EXPECT_EQ(db_->InsertSong("", 0), E_INVALIDARG);
  // The slash plus 259 x's is 260 bytes and is refused, while 259 bytes fit.
  EXPECT_EQ(db_->InsertSong("/" + std::string(259, 'x'), 0), E_INVALIDARG);
  EXPECT_EQ(db_->InsertSong("/" + std::string(258, 'x'), 0), S_OK);
  // A text argument ends at its first NUL, as a converted BSTR does.
  EXPECT_EQ(db_->InsertSong(std::string_view("/nul.mp3\0' junk", 15), 0), S_OK);
  EXPECT_EQ(Number("select count(*) from SONG_PLUGIN_TABLE where SONG_LOCATION = '/nul.mp3'"), 1);
  EXPECT_EQ(Number("select count(*) from SONG_PLUGIN_TABLE"), 2);
}

TEST_F(ZvDBUtilTest, VisitedSignStatusAndDeletion) {
  ASSERT_EQ(db_->InsertSong("/a.mp3", 0), S_OK);
  ASSERT_EQ(db_->InsertSong("/b.mp3", 0), S_OK);
  ASSERT_EQ(db_->SetVisitedSign("/a.mp3", 0), S_OK);
  ASSERT_EQ(db_->SetSongStatus("/a.mp3", kStatusCorrected), S_OK);
  MusicInfo a = Info("/a.mp3");
  EXPECT_EQ(a.bVisited, 0);
  EXPECT_EQ(a.status, kStatusCorrected);
  EXPECT_EQ(Info("/b.mp3").bVisited, 1);
  ASSERT_EQ(db_->DeleteSong("/a.mp3"), S_OK);
  EXPECT_EQ(db_->GetSongInfo("/a.mp3", &a), S_FALSE);
  ASSERT_EQ(db_->RemoveAll(), S_OK);
  EXPECT_EQ(Number("select count(*) from SONG_PLUGIN_TABLE"), 0);
  // Row ids keep growing after deletions.
  ASSERT_EQ(db_->InsertSong("/c.mp3", 0), S_OK);
  // Two rows were inserted before, so the next id is 3 even after RemoveAll emptied the table.
  EXPECT_EQ(Number("select ID from SONG_PLUGIN_TABLE"), 3);
}

TEST_F(ZvDBUtilTest, OldSongListGivesTheNewestFirstUpToTheCount) {
  EXPECT_TRUE(OldSongs(20, S_FALSE).empty());
  // Song i gets status i, so the loop can check each row's status from its file name.
  for (int i = 1; i <= 5; ++i) ASSERT_EQ(db_->InsertSong("/s" + std::to_string(i) + ".mp3", i), S_OK);

  const struct {
    int count;
    std::vector<std::string> names;
  } cases[] = {
      {20, {"s5.mp3", "s4.mp3", "s3.mp3", "s2.mp3", "s1.mp3"}},
      {2, {"s5.mp3", "s4.mp3"}},
      {0, {"s1.mp3", "s2.mp3", "s3.mp3", "s4.mp3", "s5.mp3"}},  // all, in the table's own order
      {-1, {"s1.mp3", "s2.mp3", "s3.mp3", "s4.mp3", "s5.mp3"}},
  };
  for (const auto& c : cases) {
    MusicInfo* infos = nullptr;
    int n = c.count;
    ASSERT_EQ(db_->GetOldSongList(&infos, &n), S_OK);
    ASSERT_EQ(n, static_cast<int>(c.names.size())) << c.count;
    for (int i = 0; i < n; ++i) {
      EXPECT_EQ(infos[i].filename, c.names[i]) << c.count;
      // filename[1] is the digit after 's', so "s4.mp3" must carry status 4.
      EXPECT_EQ(infos[i].status, infos[i].filename[1] - '0');
      // The old-song list leaves dwID at zero in each record.
      EXPECT_EQ(infos[i].dwID, 0u);
    }
    CoTaskMemFree(infos);
  }
}

TEST_F(ZvDBUtilTest, WaitingListStatusSweepsAndClearing) {
  EXPECT_TRUE(Waiting().empty());
  // Two rows at 0, one at 10 and two at other states: only state 0 counts as waiting.
  const int states[] = {0, 0, 8, 10, 1};
  for (int i = 0; i < 5; ++i) ASSERT_EQ(db_->InsertSong("/w" + std::to_string(i) + ".mp3", states[i]), S_OK);
  auto waiting = Waiting();
  ASSERT_EQ(waiting.size(), 2u);
  EXPECT_STREQ(waiting[0].filepath, "/w0.mp3");
  // dwID carries the row id, 1 and 2 for the first two inserts.
  EXPECT_EQ(waiting[0].dwID, 1u);
  EXPECT_EQ(waiting[1].dwID, 2u);
  EXPECT_EQ(waiting[1].status, 0);

  // The UI marks what it fetched; those rows are no longer waiting.
  ASSERT_EQ(db_->UpdateSongStatus(kStatusWaiting, kStatusWaitingFetched), S_OK);
  EXPECT_TRUE(Waiting().empty());
  // Three rows now hold 10: the two swept from 0 plus the one inserted at 10.
  EXPECT_EQ(Number("select count(*) from SONG_PLUGIN_TABLE where SONG_STATUS = 10"), 3);

  ASSERT_EQ(db_->ClearWaitingSongs(), S_OK);
  // Clearing removed states 0 and 10, leaving the rows at 8 and 1 in id order.
  EXPECT_EQ(Text("select group_concat(SONG_STATUS) from (select SONG_STATUS from SONG_PLUGIN_TABLE order by ID)"), "8,1");
}

TEST_F(ZvDBUtilTest, WaitingListKeepsRowIdsAbove16Bits) {
  // An explicit id above 65535 makes the next insert take 70001, and both must survive in dwID.
  Exec("insert into SONG_PLUGIN_TABLE (ID, SONG_LOCATION, SONG_STATUS) values (70000, '/big.mp3', 0)");
  ASSERT_EQ(db_->InsertSong("/next.mp3", 0), S_OK);
  auto waiting = Waiting();
  ASSERT_EQ(waiting.size(), 2u);
  EXPECT_EQ(waiting[0].dwID, 70000u);
  EXPECT_EQ(waiting[1].dwID, 70001u);
}

TEST_F(ZvDBUtilTest, TaskListRecordsEachPathOnceAsWaiting) {
  ASSERT_EQ(db_->InsertSong("/known.mp3", kStatusRecognised), S_OK);
  // A known row, recognised and marked unvisited, checks that a task resets only its status.
  ASSERT_EQ(db_->SetVisitedSign("/known.mp3", 0), S_OK);
  // The batch holds a new path, an empty one, the known one, one with an apostrophe, and a repeat
  // of the first.
  std::vector<InitTaskInfo> tasks = {Task("/a.mp3"), Task(""), Task("/known.mp3"), Task("/b'.mp3"), Task("/a.mp3")};
  ASSERT_EQ(db_->InserTaskList(tasks.data(), static_cast<int>(tasks.size())), S_OK);
  // The known row goes back to 0 with SONG_CURRENT still 0, and each new path appears once with 1.
  // The empty task and the repeat add no row.
  EXPECT_EQ(Text("select group_concat(s, ' ') from (select SONG_LOCATION || ':' || SONG_STATUS || ':' || "
                 "SONG_CURRENT as s from SONG_PLUGIN_TABLE order by ID)"),
            "/known.mp3:0:0 /a.mp3:0:1 /b'.mp3:0:1");
  // A null array is fine for an empty batch but refused when records are claimed.
  EXPECT_EQ(db_->InserTaskList(nullptr, 0), S_OK);
  EXPECT_EQ(db_->InserTaskList(nullptr, 3), E_POINTER);
}

TEST_F(ZvDBUtilTest, TaskListFailureKeepsTheRecordsBeforeIt) {
  // A provider error on the third record, raised by the database itself.
  Exec("create trigger refuse before insert on SONG_PLUGIN_TABLE when NEW.SONG_LOCATION = '/bad.mp3' "
       "begin select raise(abort, 'refused by test'); end");
  std::vector<InitTaskInfo> tasks = {Task("/1.mp3"), Task("/2.mp3"), Task("/bad.mp3"), Task("/4.mp3")};
  // The trigger aborts the third insert, so the call fails after two records.
  EXPECT_EQ(db_->InserTaskList(tasks.data(), 4), E_FAIL);
  // The two records before the failure were committed, and /4.mp3 was never tried.
  EXPECT_EQ(Text("select group_concat(SONG_LOCATION, ' ') from (select SONG_LOCATION from SONG_PLUGIN_TABLE order by ID)"), "/1.mp3 /2.mp3");
  // The file is not left locked.
  EXPECT_EQ(db_->InsertSong("/5.mp3", 0), S_OK);
}

TEST_F(ZvDBUtilTest, MissingOrBrokenFileFailsEveryCall) {
  TempDir other;
  // 4096 'j' bytes are not a database file, so a connection to it cannot run statements.
  testing::WriteFile(other / "junk.dat", std::string(4096, 'j'));
  ComPtr<ZvDBUtil> missing = ComPtr<ZvDBUtil>::Attach(new ZvDBUtil(other / "Data/my.dat", 50));
  ComPtr<ZvDBUtil> junk = ComPtr<ZvDBUtil>::Attach(new ZvDBUtil(other / "junk.dat", 50));
  // A missing file, a junk file and an object with no path at all: every call on each of them must
  // give E_FAIL.
  ComPtr<ZvDBUtil> uninitialised = ComPtr<ZvDBUtil>::Attach(new ZvDBUtil());
  MusicInfo info{};
  MusicFP fp{};
  int n = 0;
  InitTaskInfo task = Task("/a.mp3");
  const std::vector<std::pair<const char*, std::function<HRESULT(IZvDBUtil*)>>> calls = {
      {"GetSongInfo", [&](IZvDBUtil* d) { return d->GetSongInfo("/a", &info); }},
      {"GetSongInfobyID", [&](IZvDBUtil* d) { return d->GetSongInfobyID(1, &info); }},
      {"InsertSong", [&](IZvDBUtil* d) { return d->InsertSong("/a", 0); }},
      {"SetVisitedSign", [&](IZvDBUtil* d) { return d->SetVisitedSign("/a", 1); }},
      {"UpdateSongInfo", [&](IZvDBUtil* d) { return d->UpdateSongInfo("/a", info, fp); }},
      {"DeleteSong", [&](IZvDBUtil* d) { return d->DeleteSong("/a"); }},
      {"IsSongExisted", [&](IZvDBUtil* d) { return d->IsSongExisted(1, 2); }},
      {"GetSongFP", [&](IZvDBUtil* d) { return d->GetSongFP("/a", &fp); }},
      {"GetOldSongList", [&](IZvDBUtil* d) { MusicInfo* p = nullptr; n = 0; return d->GetOldSongList(&p, &n); }},
      {"RemoveAll", [&](IZvDBUtil* d) { return d->RemoveAll(); }},
      {"SaveSongInfoAndDisplay", [&](IZvDBUtil* d) { return d->SaveSongInfoAndDisplay("/a", info, &n); }},
      {"SetSongStatus", [&](IZvDBUtil* d) { return d->SetSongStatus("/a", 1); }},
      {"GetWaitingSongList", [&](IZvDBUtil* d) { InitTaskInfo* p = nullptr; return d->GetWaitingSongList(&p, &n); }},
      {"InserTaskList", [&](IZvDBUtil* d) { return d->InserTaskList(&task, 1); }},
      {"UpdateSongStatus", [&](IZvDBUtil* d) { return d->UpdateSongStatus(0, 10); }},
      {"ClearWaitingSongs", [&](IZvDBUtil* d) { return d->ClearWaitingSongs(); }},
  };
  for (IZvDBUtil* d : {static_cast<IZvDBUtil*>(missing.Get()), static_cast<IZvDBUtil*>(junk.Get()),
                       static_cast<IZvDBUtil*>(uninitialised.Get())})
    for (const auto& [name, call] : calls) EXPECT_EQ(call(d), E_FAIL) << name;
  // No call created the missing file, and the junk file is unchanged byte for byte.
  EXPECT_FALSE(std::filesystem::exists(other / "Data/my.dat")) << "the service never creates the file";
  EXPECT_EQ(ReadFile(other / "junk.dat"), std::string(4096, 'j'));
}

TEST_F(ZvDBUtilTest, LogsOnTheDbChannel) {
  TempDir logs;
  // For this test, log files go to the directory named by ZORVAN_LOG.
  ScopedEnv log_dir("ZORVAN_LOG", logs.path());
  ComPtr<ZvDBUtil> missing = ComPtr<ZvDBUtil>::Attach(new ZvDBUtil(logs / "none.dat", 50));
  EXPECT_EQ(missing->DeleteSong("/a"), E_FAIL);
  ASSERT_EQ(db_->InsertSong("/o'k.mp3", 0), S_OK);
  ASSERT_EQ(db_->InsertSong("/o'k.mp3", 8), S_OK);
  // Two tasks, one of them empty: the timing line counts both.
  std::vector<InitTaskInfo> tasks = {Task("/x.mp3"), Task("")};
  ASSERT_EQ(db_->InserTaskList(tasks.data(), 2), S_OK);
  MusicFP fp{};
  fp.fp[0] = 0xab;
  fp.sig1 = 1;
  ASSERT_EQ(db_->UpdateSongInfo("/x.mp3", FullInfo("/x.mp3"), fp), S_OK);
  // Dropping one table and renaming the other makes the next statement fail, so its error line can
  // be matched with the SQL and the engine's text.
  Exec("drop table SONG_TABLE");
  Exec("alter table SONG_PLUGIN_TABLE rename to GONE");
  EXPECT_EQ(db_->SetSongStatus("/x.mp3", 1), E_FAIL);

  // Each expected text must appear somewhere in the db channel's file: the connect failure, the
  // existing-song note, the batch timing, the three UpdateSongInfo lines and the statement error.
  std::string log = ReadFile(logs / "db.log");
  for (const char* expected : {
           "Get Connection Error! Description is ",
           "Insert an Old Song, Update it's Status! Song Record is Existed! Music File is /o'k.mp3.",
           "Insert 2 songs, time is ",
           "UpdateSongInfo, FP is ab,0,",
           "UpdateSongInfo, Sig is , SONG_RECOG_SIG1 = 1, SONG_RECOG_SIG2 = 0 .",
           "UpdateSongInfo, SQL is Update SONG_PLUGIN_TABLE SET SONG_TITLE = 'File ''Title'''",
           "SetSongStatus Error! SQL is Update SONG_PLUGIN_TABLE SET SONG_STATUS = 1 where SONG_LOCATION = "
           "'/x.mp3', ErrorInfo is SQL logic error, Description is no such table: SONG_PLUGIN_TABLE!",
       })
    EXPECT_NE(log.find(expected), std::string::npos) << expected << "\n--- log:\n" << log;
}

TEST(ZvDBUtilInit, TakesTheDatabaseBelowTheHomeFromTheRegistry) {
  TempDir registry, home;
  // An empty registry directory leaves the home unknown, so Init gives S_FALSE and the object has
  // no path to open.
  ScopedEnv reg("ZORVAN_REGISTRY", registry.path());
  ComPtr<ZvDBUtil> db = ComPtr<ZvDBUtil>::Attach(new ZvDBUtil());
  EXPECT_EQ(db->Init(), S_FALSE);
  EXPECT_EQ(db->InsertSong("/a.mp3", 0), E_FAIL);

  // After the home value is written and the database created below it, the second Init finds that
  // path.
  ASSERT_EQ(RegWriteString(std::string(reg::kHive) + "\\" + reg::kZorvanKey, reg::kHomeValue, home.path()),
            RegResult::kOk);
  ASSERT_TRUE(CreateSongDatabase(home / "Data/my.dat"));
  ASSERT_EQ(db->Init(), S_OK);
  EXPECT_EQ(db->DatabasePath(), home / "Data/my.dat");
  EXPECT_EQ(db->InsertSong("/a.mp3", 0), S_OK);
}

}  // namespace
}  // namespace zv
