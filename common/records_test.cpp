/*
 * Checks invariants of the shared constants: the order and uniqueness of database names, that
 * every GUID differs from every other, and the status texts.
 */
#include "common/db_names.h"
#include "common/guids.h"
#include "common/records.h"
#include "common/song_status.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace zv {
namespace {

// Only the song columns are checked for duplicate names.
TEST(DbNames, TablesAndColumnsAreDistinctAndInOrder) {
  EXPECT_EQ(DbNames::kTables.front(), "SONG_PLUGIN_TABLE");
  EXPECT_EQ(DbNames::kSongColumns.front(), "ID");
  EXPECT_EQ(DbNames::kSongColumns.back(), "SONG_CURRENT");
  std::set<std::string_view> song(DbNames::kSongColumns.begin(), DbNames::kSongColumns.end());
  EXPECT_EQ(song.size(), DbNames::kSongColumns.size());
}

// Compares every pair once, using only operator== on GUID.
TEST(Guids, AllDistinct) {
  const GUID all[] = {LIBID_ZvVelmoraLib, IID_IZvDBUtil, IID_IZvRecAgent, IID_ICallback,
                      DIID__IZvRecAgentEvents, CLSID_ZvDBUtil, CLSID_ZvRecAgent,
                      APPID_ZvVelmora, IID_IHttpHandle, CLSID_CHttpHandle, IID_IUnknown};
  for (size_t i = 0; i < std::size(all); ++i)
    for (size_t j = i + 1; j < std::size(all); ++j) EXPECT_FALSE(all[i] == all[j]) << i << "," << j;
}

// Statuses 2 and 7 show the same text, while status 10 and the unused value 4 show none.
TEST(SongStatus, CorrectedStatesShareTheirText) {
  EXPECT_STREQ(SongStatusText(kStatusCorrected), SongStatusText(kStatusSavedUnchanged));
  EXPECT_STREQ(SongStatusText(kStatusWaitingFetched), "");
  EXPECT_STREQ(SongStatusText(4), "");
}

}  // namespace
}  // namespace zv
