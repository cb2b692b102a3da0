// Real MP3 and WMA files written through tags/ and read back with mutagen.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/process.h"
#include "platform/test_support.h"
#include "platform/text.h"
#include "tags/file_kind.h"
#include "tags/tag_file.h"
#include "tags/tag_keys.h"
#include "tags/tag_reader.h"
#include "tags/tag_writer.h"
#include "tags/testing/tag_test_util.h"

namespace zv {

// gtest finds this printer by argument-dependent lookup, so it must stay in namespace zv beside
// TagFields; failure messages then show every field.
void PrintTo(const TagFields& f, std::ostream* os) {
  *os << "{title=" << f.title << " artist=" << f.artist << " album=" << f.album
      << " comment=" << f.comment << " date=" << f.date << " track=" << f.track
      << " genre=" << f.genre << "}";
}

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::MakeSong;
using testing::ProbeTags;
using testing::TempDir;

// Old values for each tag kind, for the writer to overwrite. The ID3v2 set also carries a
// described comment, COMM:iTunNORM, which saving must keep.
const json kOldV1 = {{"title", "Old"}, {"artist", "Old A"}, {"album", "Old B"}, {"year", "1999"},
                     {"comment", "old c"}, {"track", 3}, {"genre", 17}};
const json kOldV2 = {{"frames", {{"TIT2", "Old"}, {"TPE1", "Old A"}, {"TALB", "Old B"},
                                 {"TDRC", "1999"}, {"TRCK", "3"}, {"TCON", "Rock"},
                                 {"COMM", "old c"}, {"COMM:iTunNORM", "0000 0001"}}}};
// Takes the JSON by value and returns a copy with its ID3v2 version set, e.g. 3 for the v23
// layout.
json WithVersion(json v2, int version) {
  v2["version"] = version;
  return v2;
}

const json kOldApe = {{"Title", "Old"}, {"Artist", "Old A"}, {"Album", "Old B"}, {"Year", "1999"},
                      {"Track", "3"}, {"Genre", "Rock"}, {"Comment", "old c"}};

// Only the four fields the writer sets are filled; date, track and genre stay empty, which is what
// a save leaves behind.
TagFields Fields(std::string title, std::string artist, std::string album, std::string comment) {
  TagFields f;
  f.title = std::move(title);
  f.artist = std::move(artist);
  f.album = std::move(album);
  f.comment = std::move(comment);
  return f;
}

// What an ID3v1 field on disk holds of a UTF-8 text: Latin-1, '?' for the rest.
std::string Latin1View(const std::string& utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    // Sequence length from the UTF-8 lead byte: below 0x80 one, below 0xE0 two, below 0xF0 three,
    // else four. E.g. 周 starts with 0xE5, so its three bytes become one '?'.
    const std::size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    if (c < 0x80) {
      out += utf8[i];
    } else if (len == 2 && c <= 0xC3) {
      out += utf8.substr(i, 2);  // already Latin-1, and mutagen's probe gives UTF-8
    } else {
      out += '?';
    }
    i += len;
  }
  return out;
}

// Each test gets a fresh temporary folder, a reader and a writer; SetUp stops early when the
// sample audio could not be made.
class TagIoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(testing::SampleMp3().empty()) << "sox and lame make the sample MP3";
    ASSERT_FALSE(testing::SampleWma().empty()) << "sox and ffmpeg make the sample WMA";
  }
  // Builds a song from a JSON recipe at dir_/name. A failed build is reported, but the path is
  // still returned.
  std::string Song(const std::string& name, const json& recipe) {
    const std::string path = dir_ / name;
    EXPECT_TRUE(MakeSong(path, recipe)) << name;
    return path;
  }
  TempDir dir_;
  TagReader reader_;
  TagWriter writer_;
};

// Every layout is written once with an ASCII set and once with a Chinese set, then probed with
// mutagen to see which tags exist and what they hold.
TEST_F(TagIoTest, SavingWritesEveryTagTheFileCarriesAndClearsDateTrackGenre) {
  struct Layout {
    const char* name;
    json recipe;
    bool v1, v2, ape;  // what the file carries before the save
    // The ID3v2 version the file carries before the save; it only matters when v2 is true.
    int v2_version;
  } layouts[] = {
      {"none", json::object(), false, false, false, 4},
      {"v1", {{"v1", kOldV1}}, true, false, false, 4},
      {"v2", {{"v2", kOldV2}}, false, true, false, 4},
      {"v23", {{"v2", WithVersion(kOldV2, 3)}}, false, true, false, 3},
      {"v1v2", {{"v1", kOldV1}, {"v2", kOldV2}}, true, true, false, 4},
      {"apev2", {{"ape", kOldApe}, {"v2", kOldV2}}, false, true, true, 4},
  };
  // The ASCII set holds '%' texts that must come back unchanged. The Chinese set cannot fit ID3v1.
  const TagFields values[] = {
      Fields("100% Pure", "The Band", "Best of %s", "saved"),
      Fields("晴天", "周杰伦", "叶惠美", "中文注释"),
  };
  for (const auto& layout : layouts) {
    for (const auto& want : values) {
      SCOPED_TRACE(std::string(layout.name) + " / " + want.title);
      const std::string path = Song(std::string(layout.name) + ".mp3", layout.recipe);
      ASSERT_EQ(writer_.Write(path, path, want), 0);

      json got = ProbeTags(path);
      ASSERT_TRUE(got.is_object());
      // True when ID3v1 can hold the title exactly; within each value set, all four fields share
      // this.
      const bool latin1 = want.title == Latin1View(want.title);
      // No tag: both made. ID3v1 alone: ID3v2 added when ID3v1 cannot hold the text.
      const bool want_v1 = layout.v1 || (!layout.v1 && !layout.v2 && !layout.ape);
      // ID3v2 is kept when present. Otherwise it is created unless the file has APE, or it has
      // ID3v1 and the text fits Latin-1. E.g. layout v1 with 晴天: latin1 is false, so ID3v2 is
      // added.
      const bool want_v2 = layout.v2 || (!layout.ape && (!layout.v1 || !latin1));
      EXPECT_EQ(!got["v1"].is_null(), want_v1);
      EXPECT_EQ(!got["v2"].is_null(), want_v2);
      EXPECT_EQ(!got["ape"].is_null(), layout.ape);
      if (want_v2) {
        json& v2 = got["v2"];
        // A loaded ID3v2.3 tag stays 2.3, and a newly created tag is 2.4.
        EXPECT_EQ(v2["version"], layout.v2 ? layout.v2_version : 4);
        json& frames = v2["frames"];
        EXPECT_EQ(frames["TIT2"]["text"][0], want.title);
        EXPECT_EQ(frames["TPE1"]["text"][0], want.artist);
        EXPECT_EQ(frames["TALB"]["text"][0], want.album);
        EXPECT_EQ(frames["COMM"]["text"][0], want.comment);
        // Saving clears date, track and genre, so neither the 2.4 date frame TDRC nor the 2.3 TYER
        // remains.
        for (const char* gone : {"TDRC", "TYER", "TRCK", "TCON"}) EXPECT_FALSE(frames.contains(gone)) << gone;
        // Another program's described comment is its own data, not the comment.
        if (layout.v2) {
          EXPECT_EQ(frames["COMM:iTunNORM"]["text"][0], "0000 0001");
        }
      }
      if (want_v1) {
        json& v1 = got["v1"];
        EXPECT_EQ(v1["title"], Latin1View(want.title));
        EXPECT_EQ(v1["artist"], Latin1View(want.artist));
        EXPECT_EQ(v1["album"], Latin1View(want.album));
        EXPECT_EQ(v1["comment"], Latin1View(want.comment));
        // These are the values mutagen reports for the cleared year, track and genre of ID3v1.
        EXPECT_EQ(v1["year"], "");
        EXPECT_EQ(v1["track"], 0);
        EXPECT_EQ(v1["genre"], 255);
      }
      if (layout.ape) {
        json& ape = got["ape"];
        EXPECT_EQ(ape["TITLE"], want.title);
        EXPECT_EQ(ape["ARTIST"], want.artist);
        EXPECT_EQ(ape["ALBUM"], want.album);
        EXPECT_EQ(ape["COMMENT"], want.comment);
        for (const char* gone : {"YEAR", "TRACK", "GENRE"}) EXPECT_FALSE(ape.contains(gone)) << gone;
      }
      // Reading back gives exactly the values written, Chinese included, whichever tags carry
      // them.
      EXPECT_EQ(reader_.Read(path), want);
    }
  }
}

// The reader takes every value from one tag, APE before ID3v2 before ID3v1, and never mixes them;
// e.g. "all" gets an empty album although ID3v1 has "B1".
TEST_F(TagIoTest, ReadsOneTagByPreference) {
  const json v1 = {{"title", "from v1"}, {"artist", "A1"}, {"album", "B1"}, {"year", "2001"},
                   {"track", 7}, {"genre", 17}};
  const json v2 = {{"frames", {{"TIT2", "from v2"}, {"TPE1", "A2"}, {"TRCK", "5/9"}}}};
  const json ape = {{"Title", "from APE"}, {"Artist", "A3"}};
  struct Case {
    const char* name;
    json recipe;
    unsigned tag_kinds;
    TagFields want;
  } cases[] = {
      {"all", {{"v1", v1}, {"v2", v2}, {"ape", ape}}, kTagId3v1 | kTagId3v2 | kTagApeV2,
       Fields("from APE", "A3", "", "")},
      {"v1v2", {{"v1", v1}, {"v2", v2}}, kTagId3v1 | kTagId3v2, Fields("from v2", "A2", "", "")},
      {"v1", {{"v1", v1}}, kTagId3v1, Fields("from v1", "A1", "B1", "")},
      {"none", json::object(), 0, TagFields()},
  };
  // Fields fills four texts only, so the rest of the expected values are set here; the ID3v1 genre
  // number 17 is expected back as "Rock".
  cases[1].want.track = "5/9";
  cases[2].want.date = "2001";
  cases[2].want.track = "7";
  cases[2].want.genre = "Rock";
  for (const auto& c : cases) {
    const std::string path = Song(std::string(c.name) + ".mp3", c.recipe);
    TagInfo info;
    ASSERT_EQ(reader_.Inspect(path, &info), 0) << c.name;
    EXPECT_EQ(info.kind, kKindMp3) << c.name;
    EXPECT_EQ(info.tag_kinds, c.tag_kinds) << c.name;
    EXPECT_EQ(info.fields, c.want) << c.name;
  }
}

// A WMA file reports no MP3 tag kinds and reads all seven ASF fields. Saving clears year, track
// and genre as it does for MP3.
TEST_F(TagIoTest, WmaRoundTrip) {
  const std::string path = Song("song.wma", {{"asf", {{"Title", "Old"}, {"Author", "Old A"},
                                                      {"WM/AlbumTitle", "Old B"},
                                                      {"Description", "old c"},
                                                      {"WM/Year", "1999"},
                                                      {"WM/TrackNumber", "3"},
                                                      {"WM/Genre", "Rock"}}}});
  TagInfo info;
  ASSERT_EQ(reader_.Inspect(path, &info), 0);
  EXPECT_EQ(info.kind, kKindWma);
  EXPECT_EQ(info.tag_kinds, 0u);
  TagFields old = Fields("Old", "Old A", "Old B", "old c");
  old.date = "1999";
  old.track = "3";
  old.genre = "Rock";
  EXPECT_EQ(info.fields, old);

  const TagFields want = Fields("晴天 100%", "周杰伦", "叶惠美", "注释");
  ASSERT_EQ(writer_.Write(path, path, want), 0);
  json asf = ProbeTags(path)["asf"];
  EXPECT_EQ(asf["Title"][0], want.title);
  EXPECT_EQ(asf["Author"][0], want.artist);
  EXPECT_EQ(asf["WM/AlbumTitle"][0], want.album);
  EXPECT_EQ(asf["Description"][0], want.comment);
  for (const char* gone : {"WM/Year", "WM/TrackNumber", "WM/Genre"}) EXPECT_FALSE(asf.contains(gone)) << gone;
  EXPECT_EQ(reader_.Read(path), want);
}

// Writing to another path copies the source there first and leaves the source untouched. A missing
// source, or a target in a missing folder, gives kWriteCopyFailed.
TEST_F(TagIoTest, WritingToAnotherTargetCopiesFirst) {
  const std::string source = Song("source.mp3", {{"v2", kOldV2}});
  const std::string target = dir_ / "target.mp3";
  ASSERT_EQ(writer_.Write(source, target, Fields("New", "A", "B", "")), 0);
  EXPECT_EQ(reader_.Read(target).title, "New");
  EXPECT_EQ(reader_.Read(source).title, "Old");
  EXPECT_EQ(writer_.Write(dir_ / "missing.mp3", target, Fields("x", "", "", "")), kWriteCopyFailed);
  EXPECT_EQ(writer_.Write(source, dir_ / "no/such/folder.mp3", Fields("x", "", "", "")),
            kWriteCopyFailed);
}

// The reader returns the whole long text. CopyFileFields then cuts it to fit fixed-size record
// fields, never inside a UTF-8 character.
TEST_F(TagIoTest, LongTextsAreCutAtACharacterBoundaryWhenCopiedIntoRecords) {
  std::string title, album;
  // 歌 takes three bytes in UTF-8, so 50 of them make 150 bytes, and 100 of 专 make 300.
  for (int i = 0; i < 50; ++i) title += "歌";  // 150 bytes
  for (int i = 0; i < 100; ++i) album += "专";  // 300 bytes
  const std::string artist(200, 'x');
  const std::string path = Song("long.mp3", json::object());
  ASSERT_EQ(writer_.Write(path, path, Fields(title, artist, album, "")), 0);
  EXPECT_EQ(ProbeTags(path)["v2"]["frames"]["TIT2"]["text"][0], title);

  const TagFields read = reader_.Read(path);
  EXPECT_EQ(read.title, title);
  MusicInfo song;
  // Filling the record with 0x55 shows that the copy writes its own terminator instead of relying
  // on zeroed memory.
  std::memset(&song, 0x55, sizeof song);
  CopyFileFields(read, &song);
  // The title field holds up to 127 bytes, as the artist shows. 127 would split the 43rd
  // character, so 126 bytes (42 characters) are kept and byte 126 is the terminator.
  EXPECT_EQ(FieldView(song.FileTitle), title.substr(0, 126));  // 42 whole characters
  EXPECT_EQ(FieldView(song.FileArtist), artist.substr(0, 127));
  // The album field holds up to 255 bytes, exactly 85 three-byte characters.
  EXPECT_EQ(FieldView(song.FileAlbum), album.substr(0, 255));  // 85 whole characters
  EXPECT_EQ(song.FileTitle[126], '\0');
  // RecoTagInfo gets the same cutting through the other CopyFileFields overload.
  RecoTagInfo task;
  std::memset(&task, 0x55, sizeof task);
  CopyFileFields(read, &task);
  EXPECT_EQ(FieldView(task.FileTitle), title.substr(0, 126));
  EXPECT_EQ(FieldView(task.FileAlbum), album.substr(0, 255));
}

// A read-only file is still written, and its permission bits come back exactly as they were.
TEST_F(TagIoTest, ReadOnlyFileIsWrittenAndKeepsItsPermissions) {
  const std::string path = Song("ro.mp3", {{"v2", kOldV2}});
  fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const auto before = fs::status(path).permissions();
  ASSERT_EQ(writer_.Write(path, path, Fields("New", "A", "B", "")), 0);
  EXPECT_EQ(fs::status(path).permissions(), before);
  EXPECT_EQ(ProbeTags(path)["v2"]["frames"]["TIT2"]["text"][0], "New");

  // A failed save puts the permissions back too.
  const std::string empty = dir_ / "empty-ro.mp3";
  // An empty file fails to load, and its permissions must be restored on that failing path too.
  std::ofstream(empty).close();
  fs::permissions(empty, fs::perms::owner_read);
  EXPECT_EQ(writer_.Write(empty, empty, Fields("New", "", "", "")), kWriteLoadFailed);
  EXPECT_EQ(fs::status(empty).permissions(), fs::perms::owner_read);
}

TEST_F(TagIoTest, FileInUseByAnotherProgramIsNotWritten) {
  const std::string path = Song("busy.mp3", {{"v2", kOldV2}});
  const std::string ready = dir_ / "ready", release = dir_ / "release";
  ProcessOptions options;
  // The Python child opens the song for reading and writing and signals through the ready file. It
  // keeps the song open until the release file appears or 30 seconds pass.
  options.argv = {testing::Python(), "-c",
                  "import os, sys, time\n"
                  "f = open(sys.argv[1], 'r+b')\n"
                  "open(sys.argv[2], 'w').close()\n"
                  "end = time.time() + 30\n"
                  "while not os.path.exists(sys.argv[3]) and time.time() < end:\n"
                  "    time.sleep(0.02)\n",
                  path, ready, release};
  auto holder = Process::Start(options);
  ASSERT_TRUE(holder);
  // Waits up to about 5 seconds (500 × 10 ms) for the child to hold the file.
  for (int i = 0; i < 500 && !fs::exists(ready); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(fs::exists(ready));

  // While the child holds the file, the writer refuses with kErrorSharingViolation, yet reading
  // still works and the old title stays on disk.
  EXPECT_EQ(writer_.Write(path, path, Fields("New", "A", "B", "")), kErrorSharingViolation);
  EXPECT_EQ(reader_.Read(path).title, "Old") << "reading goes on while another program writes";
  EXPECT_EQ(ProbeTags(path)["v2"]["frames"]["TIT2"]["text"][0], "Old");

  std::ofstream(release).close();
  // Once released, the child exits within its loop, and the same write then succeeds.
  ASSERT_EQ(holder->Wait(std::chrono::seconds(10)), WaitResult::kExited);
  EXPECT_EQ(writer_.Write(path, path, Fields("New", "A", "B", "")), 0);
  EXPECT_EQ(reader_.Read(path).title, "New");
}

// Each broken file must fail Inspect with empty fields, fail Write with kWriteLoadFailed and keep
// its bytes unchanged.
TEST_F(TagIoTest, BrokenFilesFailClearly) {
  const std::string tagged = Song("tagged.mp3", {{"v2", {{"frames", {{"TIT2", std::string(4000, 'x')}}}}}});
  const std::string mp3 = testing::ReadFile(testing::SampleMp3());
  const std::string wma = testing::ReadFile(testing::SampleWma());
  // No audio but two MPEG frame headers, 72 bytes apart, inside the ID3v1 tag.
  std::string v1_only = std::string(11, '\0') + "TAG" + std::string(125, '\0');
  // The file is 11 zero bytes plus a 128-byte ID3v1 tag starting at offset 11. The headers land at
  // 44 and 116, both inside the tag, so Impl::Open refuses the first frame it finds there.
  v1_only.replace(11 + 33, 4, "\xff\xe3\x18\xc4");
  v1_only.replace(11 + 33 + 72, 4, "\xff\xe3\x18\xc4");
  // Cases cover empty, cut, noisy and misnamed files; "song.flac" holds valid MP3 bytes but fails
  // on its extension alone.
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty.mp3", ""},
      {"empty.wma", ""},
      {"cut-in-tag.mp3", testing::ReadFile(tagged).substr(0, 2000)},
      {"cut-in-first-frame.mp3", mp3.substr(0, 300)},
      {"cut-in-header.wma", wma.substr(0, 200)},
      {"noise.mp3", std::string(5000, '\x5a')},
      {"frames-only-inside-id3v1.mp3", v1_only},
      {"song.flac", mp3},
  };
  for (const auto& c : cases) {
    const std::string path = dir_ / c.name;
    testing::WriteFile(path, c.bytes);
    TagInfo info;
    EXPECT_NE(reader_.Inspect(path, &info), 0) << c.name;
    EXPECT_EQ(info.fields, TagFields()) << c.name;
    EXPECT_EQ(writer_.Write(path, path, Fields("New", "A", "B", "")), kWriteLoadFailed) << c.name;
    EXPECT_EQ(testing::ReadFile(path), c.bytes) << c.name << " is left as it was";
  }
  // A missing file reads as all-empty fields. Writing it, or a folder named like an MP3, fails at
  // load.
  EXPECT_EQ(reader_.Read(dir_ / "missing.mp3"), TagFields());
  EXPECT_EQ(writer_.Write(dir_ / "missing.mp3", dir_ / "missing.mp3", Fields("x", "", "", "")),
            kWriteLoadFailed);
  fs::create_directory(dir_ / "folder.mp3");
  EXPECT_EQ(writer_.Write(dir_ / "folder.mp3", dir_ / "folder.mp3", Fields("x", "", "", "")),
            kWriteLoadFailed);
}

// The hex texts are written into the tags as raw bytes, and the reader must turn them into
// Chinese. Real Latin-1 text, in the third case, must stay Latin-1.
TEST_F(TagIoTest, LegacyGbkTagsReadAsChineseAndAreSavedAsUnicode) {
  // 晴天, 周杰伦, 叶惠美 and 好歌 in GBK, as older Chinese software wrote them.
  const std::string title = "c7e7ccec", artist = "d6dcbddcc2d7", album = "d2b6bbddc3c0",
                    comment = "bac3b8e8";
  struct Case {
    const char* name;
    json recipe;
    TagFields want;
  } cases[] = {
      {"gbk-v1.mp3",
       {{"v1", {{"title", {{"hex", title}}}, {"artist", {{"hex", artist}}},
                {"album", {{"hex", album}}}, {"comment", {{"hex", comment}}}}}},
       Fields("晴天", "周杰伦", "叶惠美", "好歌")},
      {"gbk-v2.mp3",
       {{"v2", {{"latin1_bytes", {{"TIT2", title}, {"TPE1", artist}, {"COMM", comment}}},
                {"frames", {{"TALB", "Café"}}}, {"encoding", 0}}}},
       Fields("晴天", "周杰伦", "Café", "好歌")},
      {"latin1-v1.mp3",
       {{"v1", {{"title", "Café"}, {"artist", "Mötley Crüe"}, {"album", "Canção"}}}},
       Fields("Café", "Mötley Crüe", "Canção", "")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Song(c.name, c.recipe);
    const TagFields read = reader_.Read(path);
    ASSERT_EQ(read, c.want);

    // Saving what was read leaves proper Unicode behind wherever Latin-1 cannot hold it.
    ASSERT_EQ(writer_.Write(path, path, read), 0);
    json got = ProbeTags(path);
    // Only a title outside Latin-1 requires the saved ID3v2 frames to use a Unicode encoding; the
    // Latin-1 case is checked by rereading alone.
    if (Latin1View(read.title) != read.title) {
      ASSERT_FALSE(got["v2"].is_null());
      for (const char* id : {"TIT2", "TPE1", "COMM"}) {
        EXPECT_NE(got["v2"]["frames"][id]["encoding"], 0) << id;
      }
      EXPECT_EQ(got["v2"]["frames"]["TIT2"]["text"][0], c.want.title);
      EXPECT_EQ(got["v2"]["frames"]["TPE1"]["text"][0], c.want.artist);
      EXPECT_EQ(got["v2"]["frames"]["COMM"]["text"][0], c.want.comment);
    }
    // A second read after the save gives the same texts, so the decoded values survive the round
    // trip.
    EXPECT_EQ(reader_.Read(path), c.want);
  }
}

// Four threads share one file, each writing then reading ten times; every write must land whole,
// never mixed with another thread's values.
TEST_F(TagIoTest, ConcurrentWritersNeverInterleave) {
  const std::string path = Song("shared.mp3", {{"v1", kOldV1}, {"v2", kOldV2}});
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      TagWriter writer;
      TagReader reader;
      for (int i = 0; i < 10; ++i) {
        const std::string n = std::to_string(t) + "-" + std::to_string(i);
        // The comment grows by 50 bytes each round, so the size of the tags changes from write to
        // write.
        EXPECT_EQ(writer.Write(path, path, Fields("T" + n, "A" + n, "B" + n, std::string(i * 50, 'c'))), 0);
        const TagFields seen = reader.Read(path);
        // Title and artist share the suffix "t-i" of the write that landed last; a mixed pair
        // would differ after the first letter.
        EXPECT_EQ(seen.artist.substr(1), seen.title.substr(1));  // one writer's values, whole
      }
    });
  }
  for (auto& th : threads) th.join();
  json got = ProbeTags(path);
  // After every thread has finished, ID3v2 and ID3v1 must agree on the title and artist of the
  // last write.
  const std::string last = got["v2"]["frames"]["TIT2"]["text"][0];
  EXPECT_EQ(got["v2"]["frames"]["TPE1"]["text"][0], "A" + last.substr(1));
  EXPECT_EQ(got["v1"]["title"], last);
}

}  // namespace
}  // namespace zv
