/*
 * Tests the statement builders and text helpers of song_sql.h by inspecting the strings they
 * return, with no database involved. Most cases are tables of input and expected output run in a
 * loop, with the input added to the failure message. Quotes in paths and fields check that every
 * quoted value is escaped, and fingerprints make a round trip through FpText and ParseFpText.
 */
#include "service/db/song_sql.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace zv {
namespace {

// Counts non-overlapping matches; the search resumes past each one, so "''''" holds two of "''".
std::size_t CountOf(const std::string& s, std::string_view what) {
  std::size_t n = 0;
  for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + what.size())) ++n;
  return n;
}

TEST(EscapeSql, DoublesEveryQuoteAndNothingElse) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {{"", ""}, {"plain", "plain"}, {"'", "''"}, {"O'Brien's ''x''", "O''Brien''s ''''x''''"},
               {"\"quoted\" \\ %s %d", "\"quoted\" \\ %s %d"}};
  // Backslashes, double quotes and printf conversions pass through, since only single quotes are
  // doubled.
  for (const auto& c : cases) EXPECT_EQ(EscapeSql(c.in), c.out) << c.in;
}

TEST(FpText, WritesLowerHexWithTrailingCommasAndReadsItBack) {
  UI4 fp[256] = {};
  fp[0] = 0xABCDEF01;
  fp[1] = 0;
  fp[2] = 0x10;
  fp[255] = 0xFFFFFFFF;
  std::string text = FpText(fp);
  EXPECT_EQ(text.substr(0, 16), "abcdef01,0,10,0,");
  // The last two words, 0 and 0xffffffff, take 11 characters with their commas.
  EXPECT_EQ(text.substr(text.size() - 11), "0,ffffffff,");
  EXPECT_EQ(CountOf(text, ","), 256u);

  UI4 back[256];
  // Filling with 0x55 bytes makes any word that ParseFpText fails to write differ from fp.
  std::memset(back, 0x55, sizeof back);
  ParseFpText(text, back);
  EXPECT_EQ(std::memcmp(fp, back, sizeof fp), 0);
}

TEST(FpText, ReadingKeepsWordsThatHaveNoPiece) {
  const struct {
    const char* text;
    UI4 w0, w1, w2;
  } cases[] = {
      {"", 7, 7, 7},               // nothing: every word kept
      {"1f", 0x1f, 7, 7},          // no trailing comma
      {"a,,c,", 0xa, 7, 0xc},      // an empty piece keeps its word
      {"0x10, 2,zz,", 0x10, 2, 7}, // prefix and blanks as "%x" reads them; junk kept
      {"ffffffff,-1,", 0xffffffff, 0xffffffff, 7},
  };
  for (const auto& c : cases) {
    UI4 fp[256];
    // Every word starts as 7, so an unwritten word stays visible.
    for (UI4& w : fp) w = 7;
    ParseFpText(c.text, fp);
    EXPECT_EQ(fp[0], c.w0) << c.text;
    EXPECT_EQ(fp[1], c.w1) << c.text;
    EXPECT_EQ(fp[2], c.w2) << c.text;
    // fp[255] staying 7 shows that short texts touch only their leading words.
    EXPECT_EQ(fp[255], 7u) << c.text;
  }
  // More than 256 pieces: the rest is ignored, nothing is written past the end.
  std::string many;
  for (int i = 0; i < 300; ++i) many += "1,";
  UI4 fp[257];
  // A spare element holding 42 past the 256 words detects a write beyond the array.
  fp[256] = 42;
  ParseFpText(many, *reinterpret_cast<UI4(*)[256]>(fp));
  EXPECT_EQ(fp[255], 1u);
  EXPECT_EQ(fp[256], 42u);
}

TEST(FileNamePart, TakesTheTextAfterTheLastSeparator) {
  const struct {
    const char* path;
    const char* name;
  } cases[] = {{"/music/a/b.mp3", "b.mp3"}, {"C:\\music\\b.mp3", "b.mp3"}, {"C:\\m/x\\b.mp3", "b.mp3"},
               {"/m\\x/b.mp3", "b.mp3"},    {"b.mp3", ""},               {"/music/", ""}};
  // Both separators count in any mix; a path ending in a separator gives an empty name.
  for (const auto& c : cases) EXPECT_EQ(FileNamePart(c.path), c.name) << c.path;
}

TEST(SongSql, StatementsQuoteEveryPathWithItsQuotesDoubled) {
  const std::string p = "/m/it's 'x'.mp3";
  // The path's three quotes are each doubled in the expected literal.
  const std::string quoted = "'/m/it''s ''x''.mp3'";
  for (const std::string& sql :
       {song_sql::SelectSongByPath(p), song_sql::SelectLocation(p), song_sql::SelectId(p), song_sql::InsertSong(p, 0),
        song_sql::SetVisitedSign(p, 1), song_sql::SetSongStatus(p, 2), song_sql::DeleteSong(p),
        song_sql::GetSongFP(p)}) {
    EXPECT_NE(sql.find(quoted), std::string::npos) << sql;
  }
  // The two spaces before "where" come from DeleteSong's format string.
  EXPECT_EQ(song_sql::DeleteSong(p), "Delete From SONG_PLUGIN_TABLE  where SONG_LOCATION = " + quoted);
  EXPECT_EQ(song_sql::SetSongStatus(p, 8),
            "Update SONG_PLUGIN_TABLE SET SONG_STATUS = 8 where SONG_LOCATION = " + quoted);
}

TEST(SongSql, InsertNamesThirtyThreeColumnsWithTheirDefaults) {
  std::string sql = song_sql::InsertSong("/a.mp3", 8);
  // The column list runs from the first '(' to ")values", which InsertSong writes with no space
  // between.
  std::size_t open = sql.find('('), close = sql.find(")values");
  ASSERT_NE(close, std::string::npos);
  std::string cols = sql.substr(open + 1, close - open - 1);
  // Thirty-two commas mean thirty-three names.
  EXPECT_EQ(CountOf(cols, ",") + 1, 33u);
  EXPECT_EQ(cols.substr(0, 25), "SONG_TYPE, SONG_LOCATION,");
  EXPECT_NE(sql.find("values ( 0,  '/a.mp3', '', '', '','', '', '',  0,   0 ,'',  0,  ''"), std::string::npos) << sql;
  // The statement ends with the four blank display and query texts, the status 8 and SONG_CURRENT
  // 1.
  EXPECT_TRUE(sql.ends_with("'', '', '','',  8,   1)")) << sql;
}

TEST(SongSql, SignaturesAreWrittenAsSignedNumbers) {
  // 0x80000000 and 4294967295 do not fit an int and come out negative through Signed.
  EXPECT_EQ(song_sql::IsSongExisted(0x80000000u, 4294967295u),
            "Select  SONG_RECOG_SIG1 , SONG_RECOG_SIG2 from SONG_PLUGIN_TABLE where SONG_RECOG_SIG1 = -2147483648 "
            "AND SONG_RECOG_SIG2 = -1");
}

TEST(SongSql, OldSongListLimitsOnlyAPositiveCount) {
  EXPECT_EQ(song_sql::OldSongList(0), song_sql::SelectSongs());
  EXPECT_EQ(song_sql::OldSongList(-3), song_sql::SelectSongs());
  EXPECT_EQ(song_sql::OldSongList(20),
            "Select SONG_LOCATION, SONG_RECOG_TITLE, SONG_RECOG_ARTIST, SONG_RECOG_ALBUM, SONG_COMMENT, SONG_TITLE, "
            "SONG_ARTIST, SONG_ALBUM, SONG_STATUS, SONG_CURRENT from SONG_PLUGIN_TABLE order by ID DESC LIMIT 20");
}

TEST(SongSql, UpdateLeavesZeroFingerprintAndSignatureOut) {
  MusicInfo info{};
  std::strcpy(info.FileTitle, "Don't");
  std::strcpy(info.filepath, "/new'.mp3");
  info.status = 1;
  MusicFP fp{};
  // A zeroed MusicFP gives neither the fingerprint nor the signature part.
  auto plain = song_sql::UpdateSongInfo("/old'.mp3", info, fp);
  EXPECT_EQ(plain.sql.find("SONG_RECOG_FP"), std::string::npos);
  EXPECT_EQ(plain.sql.find("SONG_RECOG_SIG1"), std::string::npos);
  EXPECT_TRUE(plain.fp_text.empty() && plain.sig_text.empty());
  EXPECT_NE(plain.sql.find("SONG_TITLE = 'Don''t'"), std::string::npos);
  // The new path is written to SONG_LOCATION, while the old one selects the row.
  EXPECT_NE(plain.sql.find("SONG_LOCATION = '/new''.mp3'  where SONG_LOCATION = '/old''.mp3'"), std::string::npos)
      << plain.sql;

  fp.fp[0] = 0x1234;
  // Setting fp[0] and sig1 turns on both optional parts; 0xFFFFFFFE is written as -2.
  fp.sig1 = 0xFFFFFFFE;
  fp.sig2 = 5;
  auto full = song_sql::UpdateSongInfo("/old'.mp3", info, fp);
  EXPECT_EQ(full.fp_text.substr(0, 7), "1234,0,");
  EXPECT_EQ(full.sig_text, ", SONG_RECOG_SIG1 = -2, SONG_RECOG_SIG2 = 5 ");
  EXPECT_NE(full.sql.find(", SONG_RECOG_FP = '1234,0,"), std::string::npos);
  // The signature part sits directly before the where clause, after the fingerprint.
  EXPECT_NE(full.sql.find(full.sig_text + " where SONG_LOCATION = '/old''.mp3'"), std::string::npos);
}

TEST(SongSql, UpdateWithoutANewPathKeepsTheRowsPath) {
  MusicInfo info{};
  auto u = song_sql::UpdateSongInfo("/keep.mp3", info, MusicFP{});
  // An empty info.filepath writes the old path back as SONG_LOCATION.
  EXPECT_NE(u.sql.find("SONG_LOCATION = '/keep.mp3'  where SONG_LOCATION = '/keep.mp3'"), std::string::npos) << u.sql;
}

TEST(SongSql, UpdateReadsUnterminatedFieldsOnlyUpToTheirEnd) {
  MusicInfo info{};
  std::memset(info.comment, 'c', sizeof info.comment);  // fills the field, no terminator
  std::strcpy(info.infoProvider, "next");
  auto u = song_sql::UpdateSongInfo("/a.mp3", info, MusicFP{});
  // Exactly 64 'c's followed by a quote show that reading stops at the field's end rather than
  // running into infoProvider.
  EXPECT_NE(u.sql.find("SONG_COMMENT = '" + std::string(64, 'c') + "'"), std::string::npos);
}

}  // namespace
}  // namespace zv
