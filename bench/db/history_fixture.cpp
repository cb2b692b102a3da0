/*
 * Builds song history databases for the benchmarks with the service's own schema and SQL
 * statements. MakeHistoryFile keeps an existing file whose SONG_PLUGIN_TABLE count already equals
 * the requested size. Otherwise it deletes the file and its -wal/-shm companions, creates the
 * schema, and in one transaction runs InsertSong and then Row's UpdateSongInfo statement for each
 * index. FixturePath is the one place paths are derived from an index, so benchmarks can look
 * songs up by number. Fingerprints come from an mt19937 seeded with 42, so every rebuild stores
 * the same values.
 */
#include "bench/db/history_fixture.h"

#include <cstdio>
#include <filesystem>
#include <random>

#include "service/db/schema.h"
#include "service/db/song_sql.h"
#include "service/db/sqlite_db.h"

namespace zv::bench {

// Worked example: i=1000 gives "/home/listener/Music/Artist 003/Album 1000/15 - Song Title
// 0001000.mp3" (1000%997=3, 1000%7919=1000, 1000%17+1=15).
std::string FixturePath(long i) {
  char buf[160];
  std::snprintf(buf, sizeof buf, "/home/listener/Music/Artist %03ld/Album %04ld/%02ld - Song Title %07ld.mp3",
                i % 997, i % 7919, i % 17 + 1, i);
  return buf;
}

namespace {

// Returns -1 when the file cannot be opened, the table cannot be prepared, or no row comes back. A
// missing file therefore never matches a non-negative size.
long RowCount(const std::string& path) {
  SqliteDb db;
  SqliteStatement stmt;
  if (!db.Open(path, 1000) || !db.Prepare("select count(*) from SONG_PLUGIN_TABLE", &stmt) ||
      stmt.Step() != StepResult::kRow)
    return -1;
  return static_cast<long>(stmt.Int64(0));
}

std::string Row(long i, std::mt19937& rng) {
  MusicInfo info{};
  std::snprintf(info.FileTitle, sizeof info.FileTitle, "Song Title %ld", i);
  std::snprintf(info.FileArtist, sizeof info.FileArtist, "Artist %03ld", i % 997);
  std::snprintf(info.FileAlbum, sizeof info.FileAlbum, "Album %04ld", i % 7919);
  std::snprintf(info.RecogTitle, sizeof info.RecogTitle, "歌曲 %ld", i);
  std::snprintf(info.RecogArtist, sizeof info.RecogArtist, "歌手 %03ld", i % 997);
  std::snprintf(info.RecogAlbum, sizeof info.RecogAlbum, "专辑 %04ld", i % 7919);
  std::snprintf(info.comment, sizeof info.comment, "ripped");
  std::snprintf(info.infoProvider, sizeof info.infoProvider, "catalogue");
  std::snprintf(info.year, sizeof info.year, "%ld", 1960 + i % 60);
  info.songid = static_cast<I4>(i);
  info.artistid = static_cast<I4>(i % 997);
  // Status by index: i=30 gives 3 (multiple of 10), i=9 gives 7, i=4 gives 1.
  info.status = (i % 10 == 0) ? 3 : (i % 3 == 0 ? 7 : 1);
  info.bVisited = i % 2;
  std::string path = FixturePath(i);
  std::snprintf(info.filepath, sizeof info.filepath, "%s", path.c_str());
  MusicFP fp{};
  for (UI4& w : fp.fp) w = rng();
  // The first fingerprint word and sig1 are forced odd, so neither is ever zero.
  fp.fp[0] |= 1;
  fp.sig1 = rng() | 1;
  fp.sig2 = rng();
  return song_sql::UpdateSongInfo(path, info, fp).sql;
}

}  // namespace

bool MakeHistoryFile(const std::string& path, long rows, std::string* error) {
  // An existing file of the right size is reused without checking its contents.
  if (RowCount(path) == rows) return true;
  std::error_code ec;
  std::filesystem::remove(path, ec);
  std::filesystem::remove(path + "-wal", ec);
  std::filesystem::remove(path + "-shm", ec);
  if (!CreateSongDatabase(path, error)) return false;
  SqliteDb db;
  // All inserts share one transaction. Rows from a failed build are never committed, so the next
  // call sees a different count and rebuilds.
  if (!db.Open(path, 1000) || !db.Exec("BEGIN")) {
    *error = db.error().description;
    return false;
  }
  std::mt19937 rng(42);
  for (long i = 0; i < rows; ++i) {
    // The service's own statements: a recorded task, then its result.
    if (!db.Exec(song_sql::InsertSong(FixturePath(i), 0)) || !db.Exec(Row(i, rng))) {
      *error = db.error().description;
      return false;
    }
  }
  // The TRUNCATE checkpoint moves the WAL contents into the main file, so the .dat file alone
  // holds every row.
  if (!db.Exec("COMMIT") || !db.Exec("PRAGMA wal_checkpoint(TRUNCATE)")) {
    *error = db.error().description;
    return false;
  }
  return true;
}

}  // namespace zv::bench
