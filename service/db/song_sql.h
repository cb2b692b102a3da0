// The statement texts of the song history database, built from fixed format
// strings over the shared table and column names. Every text placed between
// single quotes passes through EscapeSql here, so callers hand over raw
// values. Nothing in this file touches a database.
#pragma once

#include <string>
#include <string_view>

#include "common/records.h"

namespace zv {

// Doubles every single quote, so `text` can stand between single quotes.
std::string EscapeSql(std::string_view text);

// The text form of a fingerprint: every word as lower-case hexadecimal
// without leading zeros, each followed by a comma.
std::string FpText(const UI4 (&fp)[256]);
// Reads the pieces between commas as hexadecimal into fp[0..255] in order.
// Words without a readable piece are left as they are; pieces past the
// 256th are ignored.
void ParseFpText(std::string_view text, UI4 (&fp)[256]);

// The part of a path after its last '\' or '/'; empty when it has neither.
std::string_view FileNamePart(std::string_view path);

namespace song_sql {

// The eleven song columns that rows are mapped from, ID first, no condition.
std::string SelectSongs();
std::string SelectSongByPath(std::string_view path);
std::string SelectSongById(I4 id);
// Existence test of a path (selects SONG_LOCATION).
std::string SelectLocation(std::string_view path);
// The row id of a path.
std::string SelectId(std::string_view path);
// A new row in state `status` with the defaults of a fresh song.
std::string InsertSong(std::string_view path, int status);
std::string SetVisitedSign(std::string_view path, int visited);
std::string SetSongStatus(std::string_view path, int status);
std::string DeleteSong(std::string_view path);
std::string RemoveAll();
std::string IsSongExisted(UI4 sig1, UI4 sig2);
std::string GetSongFP(std::string_view path);
// The newest `count` songs, newest first; count < 1 selects every song in
// the table's own order (with ID, as SelectSongs).
std::string OldSongList(int count);
std::string CountSongs();
std::string CountWaiting();
std::string SelectWaiting();
std::string UpdateSongStatus(I4 old_status, I4 new_status);
std::string ClearWaitingSongs();

// The update of a song's information, with the parts worth logging.
struct SongUpdate {
  std::string sql;
  std::string fp_text;   // empty when the fingerprint is left as it is
  std::string sig_text;  // empty when the signature is left as it is
};
// Writes `info` into the row of `path`. An info.filepath different from
// `path` renames the row; an empty one keeps the row's path. An all-zero
// first fingerprint word keeps the stored fingerprint, a zero sig1 the
// stored signature.
SongUpdate UpdateSongInfo(std::string_view path, const MusicInfo& info, const MusicFP& fp);

}  // namespace song_sql
}  // namespace zv
