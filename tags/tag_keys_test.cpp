/*
 * Checks that MakeKey spells the expected keys and that ParseKey inverts it for every family and
 * kind. It also checks that malformed keys are rejected and that FileKindOfPath picks the kind
 * from a path's extension.
 */
#include "tags/tag_keys.h"

#include <gtest/gtest.h>

#include <string>

#include "tags/file_kind.h"

namespace zv {
namespace {

TEST(TagKeys, MakeAndParse) {
  EXPECT_EQ(MakeKey(KeyFamily::kTitle, TagKind::kId3v1), "INAM_v1");
  EXPECT_EQ(MakeKey(KeyFamily::kArtist, TagKind::kId3v2), "IART_v2");
  EXPECT_EQ(MakeKey(KeyFamily::kTrack, TagKind::kRiff), "TRACK_rmp");
  EXPECT_EQ(MakeKey(KeyFamily::kDate, TagKind::kApe), "ICRD_APE");
  EXPECT_EQ(MakeKey(KeyFamily::kSubject, TagKind::kBare), "ISBJ");

  const KeyFamily families[] = {KeyFamily::kTitle, KeyFamily::kArtist, KeyFamily::kAlbum,
                                KeyFamily::kComment, KeyFamily::kDate, KeyFamily::kTrack,
                                KeyFamily::kGenre, KeyFamily::kSubject};
  const TagKind kinds[] = {TagKind::kBare, TagKind::kId3v1, TagKind::kId3v2, TagKind::kRiff,
                           TagKind::kApe};
  // Eight families by five kinds gives 40 round trips. ASSERT stops the test at the first key that
  // fails to parse and prints that key.
  for (KeyFamily f : families) {
    for (TagKind k : kinds) {
      KeyFamily pf;
      TagKind pk;
      ASSERT_TRUE(ParseKey(MakeKey(f, k), &pf, &pk)) << MakeKey(f, k);
      EXPECT_EQ(pf, f);
      EXPECT_EQ(pk, k);
    }
  }
  KeyFamily f;
  TagKind k;
  // Each of these must fail to parse: empty text, an unknown suffix, a lowercase base, a lowercase
  // suffix, a name that is no base, and trailing junk.
  for (const char* bad : {"", "INAM_v3", "inam_v1", "INAM_ape", "TITLE", "INAMx"}) {
    EXPECT_FALSE(ParseKey(bad, &f, &k)) << bad;
  }
}

TEST(FileKind, ByExtension) {
  struct Case {
    const char* path;
    FileKind want;
  } cases[] = {
      {"/m/a.mp3", kKindMp3}, {"/m/A.MP3", kKindMp3}, {"/m/a.wma", kKindWma},
      {"/m/a.WMA", kKindWma}, {"/m/a.wav", kKindWav}, {"/m/a.ogg", kKindOgg},
      {"/m/a.ape", kKindApe}, {"/m/a.m4a", kKindMp4}, {"/m/a.flac", kKindUnknown},
      {"/m/mp3", kKindUnknown}, {"/m/.mp3", kKindUnknown}, {"/m.mp3/a", kKindUnknown},
  };
  // Extensions match regardless of case. A name that is only ".mp3", a directory named "m.mp3" and
  // an unlisted extension such as ".flac" must all give kKindUnknown.
  for (const auto& c : cases) EXPECT_EQ(FileKindOfPath(c.path), c.want) << c.path;
}

}  // namespace
}  // namespace zv
