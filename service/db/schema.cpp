#include "service/db/schema.h"

#include <filesystem>
#include <span>
#include <string_view>
#include <system_error>

#include "common/db_names.h"
#include "service/db/sqlite_db.h"

namespace zv {
namespace {

// Columns that hold numbers; every other column holds text.
constexpr std::string_view kIntegerColumns[] = {
    "SONG_TYPE", "SONG_LENGTH", "SONG_SIZE", "SONG_RECOG_ID", "SONG_RECOG_ARTIST_ID", "SONG_RECOG_SIG1",
    "SONG_RECOG_SIG2", "SONG_IS_DISK", "SONG_IS_COLL", "SONG_IS_SCAN", "SONG_IS_DELETE", "SONG_QUALITY",
    "SONG_STATUS", "SONG_CURRENT", "IS_DELETED", "IS_DISK_PL", "IS_DELETE", "IS_MODIFIED", "SONG_ID",
    "SONG_INDEX", "POS", "ARTIST_COUNT", "SCORE", "DL_STATUS", "DL_PERCENT", "DL_RETRY", "MCD_SONG_ID"};

std::string_view ColumnType(std::string_view column) {
  // Row ids grow with each insert and are never handed out twice, even
  // after the newest rows were deleted.
  if (column == "ID") return "INTEGER PRIMARY KEY AUTOINCREMENT";
  for (std::string_view c : kIntegerColumns)
    if (c == column) return "INTEGER";
  return "TEXT";
}

std::span<const std::string_view> ColumnsOf(std::string_view table) {
  using namespace DbNames;
  if (table == SONG_PLUGIN_TABLE || table == SONG_TABLE) return kSongColumns;
  if (table == DOWNLOAD_TABLE) return kDownloadColumns;
  if (table == PLAYLIST_TABLE) return kPlaylistColumns;
  if (table == PL_SONG_TABLE) return kPlaylistSongColumns;
  if (table == RANK_TABLE) return kRankColumns;
  return kDownloadQueueColumns;
}

std::string CreateTableSql(std::string_view table) {
  std::string sql = "CREATE TABLE " + std::string(table) + " (";
  bool first = true;
  for (std::string_view col : ColumnsOf(table)) {
    if (!first) sql += ", ";
    first = false;
    sql.append(col).append(" ").append(ColumnType(col));
  }
  return sql + ")";
}

// The lookups of the service: by path, by signature, and by state (the
// waiting list and the status sweeps).
constexpr std::string_view kIndexes[] = {
    "CREATE INDEX IDX_SONG_PLUGIN_LOCATION ON SONG_PLUGIN_TABLE (SONG_LOCATION)",
    "CREATE INDEX IDX_SONG_PLUGIN_SIG ON SONG_PLUGIN_TABLE (SONG_RECOG_SIG1, SONG_RECOG_SIG2)",
    "CREATE INDEX IDX_SONG_PLUGIN_STATUS ON SONG_PLUGIN_TABLE (SONG_STATUS)",
};

bool Fail(std::string* error, const std::string& path, const SqliteDb& db) {
  if (error) *error = path + ": " + db.error().description;
  return false;
}

}  // namespace

std::vector<std::string> SongDatabaseSchema() {
  std::vector<std::string> out;
  for (std::string_view table : DbNames::kTables) out.push_back(CreateTableSql(table));
  for (std::string_view index : kIndexes) out.emplace_back(index);
  return out;
}

bool CreateSongDatabase(const std::string& path, std::string* error) {
  std::error_code ec;
  std::filesystem::path parent = std::filesystem::path(path).parent_path();
  if (!parent.empty()) std::filesystem::create_directories(parent, ec);

  SqliteDb db;
  if (!db.OpenOrCreate(path)) return Fail(error, path, db);
  // The exclusive transaction makes a concurrent creator wait and then find
  // the tables; a file that already has tables is left as it is. An empty
  // file (zero bytes) counts as a fresh database.
  if (!db.Exec("BEGIN EXCLUSIVE")) return Fail(error, path, db);
  bool fresh = false;
  {
    SqliteStatement stmt;
    if (!db.Prepare("SELECT count(*) FROM sqlite_master", &stmt) || stmt.Step() != StepResult::kRow)
      return Fail(error, path, db);
    fresh = stmt.Int64(0) == 0;
  }
  if (fresh) {
    for (const std::string& sql : SongDatabaseSchema())
      if (!db.Exec(sql)) return Fail(error, path, db);
  }
  if (!db.Exec("COMMIT")) return Fail(error, path, db);
  // Readers and one writer at a time share the file without blocking each
  // other; the mode is kept in the file for every later connection.
  if (fresh && !db.Exec("PRAGMA journal_mode=WAL")) return Fail(error, path, db);
  return true;
}

}  // namespace zv
