// Mapping of selected song rows into the shared records. Columns are found
// by name, so one mapping serves every select that names them.
#pragma once

#include "common/records.h"
#include "service/db/sqlite_db.h"

namespace zv {

// Where the mapped columns sit in a statement's result; -1 when absent.
struct SongColumns {
  int location = -1, recog_title = -1, recog_artist = -1, recog_album = -1;
  int title = -1, artist = -1, album = -1, status = -1, current = -1;

  static SongColumns Of(const SqliteStatement& stmt);
};

// Fills `*info` from the current row: the record is zeroed, then the
// recognised and file tags, the path and its file name, the status (the
// column's 16-bit value) and the visited sign (its low byte) are copied,
// each bounded by its field. A path that does not fit its field is left
// empty rather than cut, and false is returned.
bool MapSongRow(const SqliteStatement& stmt, const SongColumns& cols, MusicInfo* info);

// Fills `*task` from a row of ID, SONG_LOCATION: zeroed, then the path and
// the full 32-bit row id. False (path left empty) when the path does not fit.
bool MapTaskRow(const SqliteStatement& stmt, InitTaskInfo* task);

}  // namespace zv
