// The matcher and the catalogue over synthetic fingerprints: which queries
// find which songs, at which alignment, and what must not match.
#include "engine/catalog.h"

#include <gtest/gtest.h>

#include <fstream>

#include "engine/index_keys.h"
#include "engine/testing/engine_test_util.h"
#include "platform/test_support.h"

namespace zv {
namespace {

using testing::FlipBits;
using testing::SyntheticFingerprint;

FingerprintItems Slice(const FingerprintItems& f, std::size_t from, std::size_t n) {
  return FingerprintItems(f.begin() + from, f.begin() + from + n);
}

TEST(MatcherTest, FindsTheOffsetOfAPartAndRejectsStrangers) {
  FingerprintItems song = SyntheticFingerprint(1, 900);
  FingerprintItems part = Slice(song, 300, 60);
  Alignment a = BestAlignment(part, song, 298, 3);
  EXPECT_EQ(a.offset, 300);
  EXPECT_EQ(a.overlap, 60u);
  EXPECT_EQ(a.ber, 0.0);
  EXPECT_TRUE(IsMatch(a));

  Alignment stranger = BestAlignment(SyntheticFingerprint(2, 900), song, 0, 3);
  EXPECT_GT(stranger.ber, 0.4);
  EXPECT_FALSE(IsMatch(stranger));
}

TEST(MatcherTest, NeedsEnoughOverlap) {
  FingerprintItems song = SyntheticFingerprint(3, 400);
  // Only 10 words overlap at this offset: too few for a verdict.
  Alignment edge = BestAlignment(song, song, 390, 0);
  EXPECT_EQ(edge.ber, 1.0);
  // A fingerprint shorter than kMinItems never matches, even exactly.
  FingerprintItems tiny = Slice(song, 0, kMinItems - 1);
  EXPECT_FALSE(IsMatch(BestAlignment(tiny, song, 0, 0)));
  EXPECT_EQ(ScoreAt(song, song, 1000).overlap, 0u);
}

TEST(MatcherTest, ShortOverlapsMustAgreeMoreClosely) {
  struct Case {
    std::size_t overlap;
    double ber;
    bool match;
  } cases[] = {{50, 0.15, true}, {50, 0.25, false}, {60, 0.29, false},
               {600, 0.25, true}, {900, 0.29, true}, {900, 0.35, false}};
  for (const Case& c : cases) {
    Alignment a;
    a.overlap = c.overlap;
    a.ber = c.ber;
    EXPECT_EQ(IsMatch(a), c.match) << c.overlap << " words at " << c.ber;
  }
}

class CatalogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    catalog_ = Catalog::Open(dir_ / "songs.db", true, &error);
    ASSERT_TRUE(catalog_) << error;
    for (int i = 0; i < 20; ++i) {
      songs_.push_back(SyntheticFingerprint(100 + i, 900));
      SongInfo s;
      s.title = "Title " + std::to_string(i);
      s.artist = i % 2 ? "Odd Artist" : "Even Artist";
      s.album = "Album";
      s.provider = "test";
      ASSERT_EQ(catalog_->Add(&s, songs_.back()), AddResult::kAdded);
      ids_.push_back(s.songid);
    }
  }

  testing::TempDir dir_;
  std::unique_ptr<Catalog> catalog_;
  std::vector<FingerprintItems> songs_;
  std::vector<std::int32_t> ids_;
};

TEST_F(CatalogTest, FindsWholeSongsPartsAndDamagedCopies) {
  struct Case {
    const char* what;
    FingerprintItems query;
    int song;
    int offset;
  } cases[] = {
      {"whole song", songs_[7], 7, 0},
      {"7 s from the middle", Slice(songs_[3], 400, 56), 3, 400},
      {"first 5 s cut", Slice(songs_[11], 40, 800), 11, 40},
      {"15 % of bits flipped", FlipBits(songs_[5], 0.15, 9), 5, 0},
      {"7 s clip with 10 % flipped", FlipBits(Slice(songs_[19], 600, 56), 0.10, 4), 19, 600},
  };
  for (const Case& c : cases) {
    CatalogMatch m;
    std::string error;
    ASSERT_TRUE(catalog_->Lookup(c.query, &m, &error)) << c.what << " " << error;
    EXPECT_EQ(m.song.songid, ids_[c.song]) << c.what;
    EXPECT_EQ(m.song.title, "Title " + std::to_string(c.song)) << c.what;
    EXPECT_EQ(m.alignment.offset, c.offset) << c.what;
  }
}

TEST_F(CatalogTest, StrangersAndNoiseFindNothing) {
  FingerprintItems strangers[] = {SyntheticFingerprint(999, 900), SyntheticFingerprint(998, 56),
                                  FlipBits(songs_[2], 0.45, 1), FingerprintItems(900, 0u)};
  for (const auto& q : strangers) {
    CatalogMatch m;
    std::string error;
    EXPECT_FALSE(catalog_->Lookup(q, &m, &error));
    EXPECT_EQ(error, "");
  }
}

TEST_F(CatalogTest, ASongFindsAnEntryLearnedFromAClip) {
  FingerprintItems full = SyntheticFingerprint(4242, 900);
  SongInfo clip;
  clip.title = "Clip";
  clip.artist = "Someone";
  ASSERT_EQ(catalog_->Add(&clip, Slice(full, 500, 56)), AddResult::kAdded);
  CatalogMatch m;
  ASSERT_TRUE(catalog_->Lookup(FlipBits(full, 0.08, 3), &m));
  EXPECT_EQ(m.song.title, "Clip");
  EXPECT_EQ(m.alignment.offset, -500);
}

TEST_F(CatalogTest, LearningTheSameSongAgainKeepsOneEntry) {
  SongInfo again;
  again.title = "Title 4";
  again.artist = "Even Artist";
  EXPECT_EQ(catalog_->Add(&again, FlipBits(songs_[4], 0.05, 2)), AddResult::kKnown);
  EXPECT_EQ(again.songid, ids_[4]);
  // The same sound under another name is another entry (a cover, a remaster).
  SongInfo other;
  other.title = "Title 4 (live)";
  other.artist = "Even Artist";
  EXPECT_EQ(catalog_->Add(&other, songs_[4]), AddResult::kAdded);
  SongInfo shortone;
  EXPECT_EQ(catalog_->Add(&shortone, Slice(songs_[1], 0, kMinItems - 1)), AddResult::kFailed);
  CatalogStats st;
  ASSERT_TRUE(catalog_->Stats(&st));
  EXPECT_EQ(st.songs, 21);
  EXPECT_EQ(st.artists, 2);
  EXPECT_GT(st.index_entries, 20 * 800);
}

TEST_F(CatalogTest, BulkSongsAreFoundAtOnceAndKeptAfterReopening) {
  ASSERT_TRUE(catalog_->BeginBulk());
  FingerprintItems a = SyntheticFingerprint(7001, 500);
  SongInfo s;
  s.title = "Bulk";
  s.artist = "Loader";
  s.year = "1999";
  ASSERT_EQ(catalog_->Add(&s, a), AddResult::kAdded);
  CatalogMatch m;
  ASSERT_TRUE(catalog_->Lookup(a, &m));
  EXPECT_EQ(m.song.title, "Bulk");
  ASSERT_TRUE(catalog_->EndBulk());
  catalog_.reset();

  std::string error;
  auto reopened = Catalog::Open(dir_ / "songs.db", false, &error);
  ASSERT_TRUE(reopened) << error;
  ASSERT_TRUE(reopened->Lookup(Slice(a, 100, 60), &m));
  EXPECT_EQ(m.song, (SongInfo{s.songid, s.artistid, "Bulk", "Loader", "", "", "", "", "1999", ""}));
}

TEST(CatalogOpenTest, RefusesMissingAndForeignFiles) {
  testing::TempDir dir;
  std::string error;
  EXPECT_FALSE(Catalog::Open(dir / "none.db", false, &error));
  EXPECT_NE(error.find("none.db"), std::string::npos);
  std::ofstream(dir / "text.db") << "this is not a database, only some text that is long enough\n";
  error.clear();
  EXPECT_FALSE(Catalog::Open(dir / "text.db", false, &error));
  EXPECT_FALSE(error.empty());
}

TEST(IndexKeysTest, SpreadKeysCoverTheWholeFingerprint) {
  FingerprintItems f = SyntheticFingerprint(5, 900);
  auto spread = SpreadKeys(f, 100);
  ASSERT_EQ(spread.size(), 100u);
  EXPECT_EQ(spread.front().pos, 0u);
  EXPECT_GT(spread.back().pos, 880u);
  // A held sound gives one key, not one per word.
  EXPECT_EQ(AllKeys(FingerprintItems(50, 0xABCDEF12u)).size(), 1u);
}

}  // namespace
}  // namespace zv
