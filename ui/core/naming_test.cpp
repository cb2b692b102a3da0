/*
 * Checks the rename-suggestion helpers through tables of cases. BuildFileName turns a naming type
 * (0 to 4 fixed formats, 5 a custom template) and a song's title, artist, album and current file
 * name into a suggested name, or into empty text when a needed value is missing or the result
 * would contain a path separator. The other tests cover the drop-down labels, checks on custom
 * templates and their messages, the example lines, finding which format built a chosen name, and
 * applying one rule to an array of MusicInfo records.
 */
#include "ui/core/naming.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/text.h"

namespace zv {
namespace {

// The extension comes from the file name's last dot with its case kept, so "x.y.MP3" gives ".MP3";
// a name without a dot gets ".mp3". In a custom template each placeholder is replaced by its
// value, and the extension is appended only when the template does not already end in exactly that
// text. A template without any placeholder gives no suggestion, and neither do types outside 0 to
// 5.
TEST(BuildFileName, Table) {
  struct Case {
    int type;
    std::string custom;
    // Aggregate order matters here: brace lists in the table fill these four values positionally.
    NamingSong song;  // title, artist, album, filename
    std::string want;
  } cases[] = {
      {0, "", {"T", "A", "B", "a.wma"}, "T.wma"},
      {1, "", {"T", "A", "B", "a.wma"}, "A_T.wma"},
      {2, "", {"T", "A", "B", "a.wma"}, "T_A.wma"},
      {3, "", {"T", "A", "B", "a.wma"}, "B_T.wma"},
      {4, "", {"T", "A", "B", "a.wma"}, "a.wma"},
      {1, "", {"T", "A", "B", "noext"}, "A_T.mp3"},       // no dot: ".mp3"
      {1, "", {"T", "A", "B", "x.y.MP3"}, "A_T.MP3"},     // from the last dot, as written
      {1, "", {"T", "", "B", "a.mp3"}, ""},               // artist missing: no suggestion
      {0, "", {"", "A", "B", "a.mp3"}, ""},
      {3, "", {"T", "A", "", "a.mp3"}, ""},
      {1, "", {" T ", "A%s", "", "a.mp3"}, "A%s_ T .mp3"},  // used as they are
      {4, "", {"", "", "", "a.mp3"}, "a.mp3"},
      {5, "专辑--歌名", {"T", "A", "", "a.mp3"}, "--T.mp3"},
      {5, "专辑--歌名", {"", "", "", "a.mp3"}, ""},       // all three empty
      {5, "歌手-歌名", {"T", "A", "B", "a.wma"}, "A-T.wma"},
      {5, "歌名 歌名", {"T", "A", "B", "a.mp3"}, "T T.mp3"},
      {5, "no placeholder", {"T", "A", "B", "a.mp3"}, ""},
      {5, "歌名.mp3", {"T", "A", "B", "a.mp3"}, "T.mp3"},      // already ends in it
      {5, "歌名.MP3", {"T", "A", "B", "a.mp3"}, "T.MP3.mp3"},  // exact comparison
      {5, "歌手-歌名", {"T", "歌名乐队", "B", "a.mp3"}, "歌名乐队-T.mp3"},  // values kept whole
      {1, "", {"Thunder", "AC/DC", "", "a.mp3"}, ""},     // would name a folder
      {6, "", {"T", "A", "B", "a.mp3"}, ""},
      {-1, "", {"T", "A", "B", "a.mp3"}, ""},
  };
  // The streamed text names the failing row, because the table gives its rows no names.
  for (const auto& c : cases) {
    EXPECT_EQ(BuildFileName(NamingRule{c.type, c.custom}, c.song), c.want)
        << "type " << c.type << " custom " << c.custom << " title " << c.song.title;
  }
}

// The recognised fields RecogTitle and RecogArtist are used, not FileTitle; a default NamingRule
// produces the artist_title form, which is the same output as type 1.
TEST(BuildFileName, ReadsTheRecognisedValuesOfASong) {
  MusicInfo song;
  // Zeroing every field first makes each field that CopyToField does not fill read as empty text.
  std::memset(&song, 0, sizeof song);
  CopyToField(song.RecogTitle, "晴天");
  CopyToField(song.RecogArtist, "歌手甲");
  CopyToField(song.FileTitle, "Track 01");
  CopyToField(song.filename, "Track 01.mp3");
  EXPECT_EQ(BuildFileName(NamingRule{}, song), "歌手甲_晴天.mp3");
  // A title that fills its field has no terminator; the name stops at the field's end.
  std::memset(song.RecogTitle, 'x', sizeof song.RecogTitle);
  // Type 0 uses the title alone: the 128 bytes of the field, then ".mp3" taken from the file name.
  EXPECT_EQ(BuildFileName(NamingRule{0, ""}, song), std::string(128, 'x') + ".mp3");
}

// want holds the six labels in type order. NamingLabel returns the custom template itself for type
// 5 and the fixed label for the other types; an out-of-range type gives empty text.
TEST(NamingLabel, DropDownAndMessages) {
  const char* want[] = {"歌名", "歌手_歌名", "歌名_歌手", "专辑_歌名", "原文件名", "自定义"};
  for (int type = 0; type < kNamingTypeCount; ++type) {
    EXPECT_EQ(NamingTypeName(type), want[type]);
  }
  EXPECT_EQ(NamingLabel(1, "歌名--x"), "歌手_歌名");
  EXPECT_EQ(NamingLabel(5, "歌名--x"), "歌名--x");
  EXPECT_EQ(NamingTypeName(6), "");
  EXPECT_EQ(NamingLabel(-1, "t"), "");
}

TEST(CheckCustomTemplate, Table) {
  struct Case {
    std::string custom;
    TemplateCheck want;
  } cases[] = {
      {"歌手-歌名", TemplateCheck::kOk},
      {"歌名", TemplateCheck::kOk},
      {"歌手-专辑", TemplateCheck::kNoTitle},   // has a placeholder, but not the title
      {"", TemplateCheck::kNoTitle},
      {"歌名::歌手", TemplateCheck::kForbiddenCharacter},  // typed like the example text
      {"歌名\\x", TemplateCheck::kForbiddenCharacter},
      {"歌名/x", TemplateCheck::kForbiddenCharacter},
      {"歌名*", TemplateCheck::kForbiddenCharacter},
      {"歌名?", TemplateCheck::kForbiddenCharacter},
      {"歌名\"", TemplateCheck::kForbiddenCharacter},
      {"<歌名>", TemplateCheck::kForbiddenCharacter},
      {"歌名|", TemplateCheck::kForbiddenCharacter},
      {"歌手/专辑", TemplateCheck::kNoTitle},  // the title is checked first
  };
  for (const auto& c : cases) EXPECT_EQ(CheckCustomTemplate(c.custom), c.want) << c.custom;

  // Each failed check has a user-facing message; kOk has none.
  EXPECT_EQ(TemplateCheckMessage(TemplateCheck::kNoTitle), "自定义名字中至少需要含有'歌名'!");
  EXPECT_EQ(TemplateCheckMessage(TemplateCheck::kForbiddenCharacter),
            "自定义名字中含有文件名不允许的字符'\\/:*?\"<>|'!");
  EXPECT_EQ(TemplateCheckMessage(TemplateCheck::kOk), "");
}

// Types 0 to 3 show the format applied to a sample song; type 4 shows only its label; type 5 shows
// a two-line hint instead of an example.
TEST(NamingExampleLine, EachFormat) {
  EXPECT_EQ(NamingExampleLine(0), "示例: 海风");
  EXPECT_EQ(NamingExampleLine(1), "示例: 陈默_海风");
  EXPECT_EQ(NamingExampleLine(2), "示例: 海风_陈默");
  EXPECT_EQ(NamingExampleLine(3), "示例: 远方_海风");
  EXPECT_EQ(NamingExampleLine(4), "示例: 原文件名");
  EXPECT_EQ(NamingExampleLine(5), "你可以输入包含歌名的任意文件格式。\n例如：歌名::歌手，专辑--歌名等。");
}

// The types are tried in order, 0 first, each built from the song (type 5 from the custom
// template); the first exact match wins, and -1 means no match. For "T.mp3" both type 0 and the
// template "歌名" build it, so 0 is returned.
TEST(FindNamingType, FirstFormatThatBuildsTheChoice) {
  const NamingSong song{"T", "A", "B", "a.mp3"};
  struct Case {
    std::string chosen, custom;
    int want;
  } cases[] = {
      {"T.mp3", "歌名", 0},        // the custom template builds it too; the first type wins
      {"A_T.mp3", "", 1},
      {"T_A.mp3", "", 2},
      {"B_T.mp3", "", 3},
      {"a.mp3", "", 4},
      {"A - T.mp3", "歌手 - 歌名", 5},
      {"a_t.mp3", "", -1},         // exact comparison
      {"", "", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(FindNamingType(c.chosen, song, c.custom), c.want) << c.chosen;
  // A file without a name: type 4 builds the empty text, which no choice is.
  EXPECT_EQ(FindNamingType("", NamingSong{"", "", "", ""}, "歌名"), -1);
}

// The label is embedded verbatim, so a "%s" in it comes through unchanged.
TEST(ApplyFormat, QuestionAndAllSongs) {
  EXPECT_EQ(ApplyFormatQuestion("歌手_歌名"),
            "您选择了\"歌手_歌名\"的命名格式, 是否将该格式应用到所有歌曲文件?");
  EXPECT_EQ(ApplyFormatQuestion("100%s歌名"),
            "您选择了\"100%s歌名\"的命名格式, 是否将该格式应用到所有歌曲文件?");

  MusicInfo songs[3];
  std::memset(songs, 0, sizeof songs);
  const char* artists[] = {"A", "", "C"};
  for (int i = 0; i < 3; ++i) {
    CopyToField(songs[i].RecogTitle, "T");
    CopyToField(songs[i].RecogArtist, artists[i]);
    CopyToField(songs[i].filename, "f.wma");
    CopyToField(songs[i].filenewname, "old.wma");
  }
  std::memset(songs[2].RecogTitle, 'x', sizeof songs[2].RecogTitle);
  std::memset(songs[2].RecogArtist, 'y', sizeof songs[2].RecogArtist);  // 128+1+128+4 bytes: too long
  // Only song 0 gets a suggestion that fits ("A_T.wma"). Song 1 has no artist, and song 2's name
  // would not fit in filenewname, so both keep "old.wma" and the count is 1.
  EXPECT_EQ(ApplyNamingToAll(NamingRule{1, ""}, songs, 3), 1u);
  EXPECT_EQ(FieldView(songs[0].filenewname), "A_T.wma");
  EXPECT_EQ(FieldView(songs[1].filenewname), "old.wma");  // no suggestion: kept
  EXPECT_EQ(FieldView(songs[2].filenewname), "old.wma");  // would be cut: kept
}

}  // namespace
}  // namespace zv
