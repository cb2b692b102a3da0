/*
 * Maps result rows of song selects into MusicInfo and InitTaskInfo records. SongColumns::Of runs
 * once per prepared statement to find each column's position by case-insensitive name. MapSongRow
 * then uses those positions for every stepped row and skips any column left at -1.
 */
#include "service/db/song_row.h"

#include <cstring>
#include <string_view>

#include "platform/text.h"
#include "service/db/song_sql.h"

namespace zv {

SongColumns SongColumns::Of(const SqliteStatement& stmt) {
  SongColumns c;
  struct {
    std::string_view name;
    int* slot;
  } const names[] = {
      {"SONG_LOCATION", &c.location}, {"SONG_RECOG_TITLE", &c.recog_title},
      {"SONG_RECOG_ARTIST", &c.recog_artist}, {"SONG_RECOG_ALBUM", &c.recog_album},
      {"SONG_TITLE", &c.title}, {"SONG_ARTIST", &c.artist}, {"SONG_ALBUM", &c.album},
      {"SONG_STATUS", &c.status}, {"SONG_CURRENT", &c.current},
  };
  // When a name appears twice in the result, the later column's position wins.
  for (int i = 0, n = stmt.ColumnCount(); i < n; ++i) {
    std::string_view col = stmt.ColumnName(i);
    for (const auto& entry : names)
      if (EqualsIgnoreCase(col, entry.name)) *entry.slot = i;
  }
  return c;
}

namespace {

template <std::size_t N>
void CopyText(const SqliteStatement& stmt, int col, char (&field)[N]) {
  // An absent column leaves the field as the caller's memset left it: zeroed.
  if (col >= 0) CopyToField(field, stmt.Text(col));
}

}  // namespace

bool MapSongRow(const SqliteStatement& stmt, const SongColumns& cols, MusicInfo* info) {
  std::memset(info, 0, sizeof *info);
  CopyText(stmt, cols.recog_title, info->RecogTitle);
  CopyText(stmt, cols.recog_artist, info->RecogArtist);
  CopyText(stmt, cols.recog_album, info->RecogAlbum);
  CopyText(stmt, cols.title, info->FileTitle);
  CopyText(stmt, cols.artist, info->FileArtist);
  CopyText(stmt, cols.album, info->FileAlbum);
  bool whole = true;
  // The path copy decides both whether the file name is copied and the return value; a row without
  // a location column counts as whole.
  if (cols.location >= 0) {
    std::string_view path = stmt.Text(cols.location);
    whole = CopyWholeToField(info->filepath, path);
    if (whole) CopyWholeToField(info->filename, FileNamePart(path));
  }
  if (cols.status >= 0 && !stmt.IsNull(cols.status))
    info->status = static_cast<std::int16_t>(stmt.Int64(cols.status));
  if (cols.current >= 0 && !stmt.IsNull(cols.current))
    info->bVisited = static_cast<UI1>(stmt.Int64(cols.current));
  return whole;
}

bool MapTaskRow(const SqliteStatement& stmt, InitTaskInfo* task) {
  std::memset(task, 0, sizeof *task);
  // Fixed positions: column 0 must be the id and column 1 the path, as in SelectWaiting.
  if (!stmt.IsNull(0)) task->dwID = static_cast<UI4>(stmt.Int64(0));
  return CopyWholeToField(task->filepath, stmt.Text(1));
}

}  // namespace zv
