#include "service/db/sqlite_db.h"

#include <sqlite3.h>

namespace zv {

SqliteDb::~SqliteDb() {
  // Statements are finalized by their owners before the connection goes;
  // close_v2 still frees the connection safely if one was forgotten.
  if (db_) sqlite3_close_v2(db_);
}

bool SqliteDb::OpenWithFlags(const std::string& path, int flags) {
  if (db_) return false;
  int rc = sqlite3_open_v2(path.c_str(), &db_, flags | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    SetError(rc);
    if (error_.description.empty() || error_.description == error_.info)
      error_.description = error_.info + ": " + path;
    sqlite3_close_v2(db_);
    db_ = nullptr;
    return false;
  }
  sqlite3_extended_result_codes(db_, 1);
  return true;
}

bool SqliteDb::Open(const std::string& path, int busy_timeout_ms) {
  if (path.empty()) {
    error_ = {SQLITE_CANTOPEN, sqlite3_errstr(SQLITE_CANTOPEN), "no database path"};
    return false;
  }
  if (!OpenWithFlags(path, SQLITE_OPEN_READWRITE)) return false;
  sqlite3_busy_timeout(db_, busy_timeout_ms);
  // Connections come and go with every call; keeping the WAL and its index
  // files between them spares creating and deleting both each time.
  int persist = 1;
  sqlite3_file_control(db_, "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
  return true;
}

bool SqliteDb::MapFileForReading() { return Exec("PRAGMA mmap_size=4294967296"); }

bool SqliteDb::OpenOrCreate(const std::string& path) {
  return OpenWithFlags(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
}

void SqliteDb::SetError(int code) {
  error_.code = code;
  error_.info = sqlite3_errstr(code);
  error_.description = db_ ? sqlite3_errmsg(db_) : "";
}

bool SqliteDb::Exec(std::string_view sql) {
  SqliteStatement stmt;
  if (!Prepare(sql, &stmt)) return false;
  StepResult r;
  while ((r = stmt.Step()) == StepResult::kRow) {
  }
  return r == StepResult::kDone;
}

bool SqliteDb::Prepare(std::string_view sql, SqliteStatement* stmt) {
  if (!db_) {
    error_ = {SQLITE_MISUSE, sqlite3_errstr(SQLITE_MISUSE), "no connection"};
    return false;
  }
  if (stmt->stmt_) {
    sqlite3_finalize(stmt->stmt_);
    stmt->stmt_ = nullptr;
  }
  int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt->stmt_, nullptr);
  if (rc != SQLITE_OK || !stmt->stmt_) {
    // An empty text compiles to no statement; treat it as an error too.
    SetError(rc == SQLITE_OK ? SQLITE_MISUSE : rc);
    return false;
  }
  stmt->db_ = this;
  return true;
}

std::int64_t SqliteDb::LastInsertRowId() const { return sqlite3_last_insert_rowid(db_); }

bool SqliteDb::InTransaction() const { return db_ && sqlite3_get_autocommit(db_) == 0; }

SqliteStatement::~SqliteStatement() {
  if (stmt_) sqlite3_finalize(stmt_);
}

StepResult SqliteStatement::Step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return StepResult::kRow;
  if (rc == SQLITE_DONE) return StepResult::kDone;
  db_->SetError(rc);
  return StepResult::kError;
}

int SqliteStatement::ColumnCount() const { return sqlite3_column_count(stmt_); }

std::string_view SqliteStatement::ColumnName(int i) const {
  const char* n = sqlite3_column_name(stmt_, i);
  return n ? std::string_view(n) : std::string_view();
}

bool SqliteStatement::IsNull(int i) const { return sqlite3_column_type(stmt_, i) == SQLITE_NULL; }

std::int64_t SqliteStatement::Int64(int i) const { return sqlite3_column_int64(stmt_, i); }

std::string_view SqliteStatement::Text(int i) const {
  const unsigned char* p = sqlite3_column_text(stmt_, i);
  if (!p) return "";  // a view with a valid pointer, safe to hand to memcpy
  return {reinterpret_cast<const char*>(p), static_cast<std::size_t>(sqlite3_column_bytes(stmt_, i))};
}

}  // namespace zv
