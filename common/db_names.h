// Table and column names of the song history database, shared by the UI, the
// service and the context menu. Order matters: the schema is created from it.
#pragma once

#include <array>
#include <string_view>

namespace zv::DbNames {

// Reordering this list changes the order in which tables are created and also which table each
// named constant below refers to.
inline constexpr std::array<std::string_view, 7> kTables = {
    "SONG_PLUGIN_TABLE", "SONG_TABLE", "DOWNLOAD_TABLE", "PLAYLIST_TABLE",
    "PL_SONG_TABLE", "RANK_TABLE", "MCD_QUEUE_TABLE"};

// Each name is taken from kTables, so a constant and its array entry always have the same
// spelling.
inline constexpr std::string_view SONG_PLUGIN_TABLE = kTables[0];
inline constexpr std::string_view SONG_TABLE = kTables[1];
inline constexpr std::string_view DOWNLOAD_TABLE = kTables[2];
inline constexpr std::string_view PLAYLIST_TABLE = kTables[3];
inline constexpr std::string_view PL_SONG_TABLE = kTables[4];
inline constexpr std::string_view RANK_TABLE = kTables[5];
inline constexpr std::string_view MCD_QUEUE_TABLE = kTables[6];

// The stated size must match the list, and a longer list does not compile. The tests check that ID
// comes first, SONG_CURRENT comes last, and no name repeats.
inline constexpr std::array<std::string_view, 35> kSongColumns = {
    "ID", "SONG_TYPE", "SONG_LOCATION", "SONG_TITLE", "SONG_ARTIST", "SONG_ALBUM",
    "SONG_YEAR", "SONG_GENRE", "SONG_TRACK", "SONG_LENGTH", "SONG_SIZE",
    "SONG_COMMENT", "SONG_RECOG_ID", "SONG_RECOG_TITLE", "SONG_RECOG_ARTIST",
    "SONG_RECOG_ARTIST_ID", "SONG_RECOG_ALBUM", "SONG_RECOG_GENRE", "SONG_RECOG_LANG",
    "SONG_RECOG_CORP", "SONG_RECOG_PROTIME", "SONG_RECOG_SIG1", "SONG_RECOG_SIG2",
    "SONG_RECOG_FP", "SONG_IS_DISK", "SONG_IS_COLL", "SONG_IS_SCAN", "SONG_IS_DELETE",
    "SONG_QUALITY", "SONG_DISP_TITLE", "SONG_DISP_ALBUM", "SONG_DISP_ARTIST",
    "SONG_QUERY_INFO", "SONG_STATUS", "SONG_CURRENT"};

// Like every column list here, it starts with ID.
inline constexpr std::array<std::string_view, 7> kDownloadColumns = {
    "ID", "DL_SONG_GETTIME", "DL_SONG_CATEGORY", "DL_SONG_GET_URL", "DL_SONG_ARTIST",
    "DL_SONG_TITLE", "IS_DELETED"};

inline constexpr std::array<std::string_view, 7> kPlaylistColumns = {
    "ID", "PL_NAME", "PL_LOCATION", "IS_DISK_PL", "IS_DELETE", "IS_MODIFIED",
    "LAST_MODIFIED_TIME"};

// Rows link a playlist to a song, with the song's location and its place in the list.
inline constexpr std::array<std::string_view, 4> kPlaylistSongColumns = {
    "ID", "SONG_ID", "SONG_LOCATION", "SONG_INDEX"};

inline constexpr std::array<std::string_view, 6> kRankColumns = {
    "ID", "ARTIST_NAME", "POS", "ARTIST_COUNT", "SCORE", "ARTIST_ALPHA_INDEX"};

// Columns of MCD_QUEUE_TABLE.
inline constexpr std::array<std::string_view, 9> kDownloadQueueColumns = {
    "ID", "ARTIST", "ALBUM", "TITLE", "DL_STATUS", "DL_PERCENT", "DL_RETRY",
    "MCD_SONG_ID", "DL_GET_URL"};

}  // namespace zv::DbNames
