// A thin owner of one SQLite connection and its statements. Statements are
// run from their complete text, so what is logged is exactly what ran.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace zv {

// What went wrong in the last failed call: the engine's text for the result
// code, and the connection's own description of the failure.
struct SqlError {
  int code = 0;
  std::string info;
  std::string description;
};

class SqliteStatement;

class SqliteDb {
 public:
  SqliteDb() = default;
  ~SqliteDb();
  SqliteDb(const SqliteDb&) = delete;
  SqliteDb& operator=(const SqliteDb&) = delete;

  // Opens an existing database file for reading and writing; a missing file
  // is an error, never created. Statements that meet a lock held by another
  // connection wait up to `busy_timeout_ms` before failing.
  bool Open(const std::string& path, int busy_timeout_ms);
  // Reads pages straight from a memory map of the file instead of copying
  // them: worth it for a statement that walks the whole table.
  bool MapFileForReading();
  // Opens `path`, creating an empty database when it is missing.
  bool OpenOrCreate(const std::string& path);

  // Runs a statement that returns no rows of interest.
  bool Exec(std::string_view sql);
  // Compiles `sql` into `*stmt`.
  bool Prepare(std::string_view sql, SqliteStatement* stmt);

  std::int64_t LastInsertRowId() const;
  // True while an explicit transaction is open. Some failures (a full disk,
  // an I/O error) end the transaction on their own.
  bool InTransaction() const;
  const SqlError& error() const { return error_; }
  sqlite3* handle() const { return db_; }

 private:
  friend class SqliteStatement;
  bool OpenWithFlags(const std::string& path, int flags);
  void SetError(int code);

  sqlite3* db_ = nullptr;
  SqlError error_;
};

enum class StepResult { kRow, kDone, kError };

class SqliteStatement {
 public:
  SqliteStatement() = default;
  ~SqliteStatement();
  SqliteStatement(const SqliteStatement&) = delete;
  SqliteStatement& operator=(const SqliteStatement&) = delete;

  // Moves to the next row; on kError the connection's error() tells why.
  StepResult Step();

  int ColumnCount() const;
  std::string_view ColumnName(int i) const;
  bool IsNull(int i) const;
  std::int64_t Int64(int i) const;
  // The text of column `i` (empty for NULL); valid until the next Step.
  std::string_view Text(int i) const;

 private:
  friend class SqliteDb;
  SqliteDb* db_ = nullptr;
  sqlite3_stmt* stmt_ = nullptr;
};

}  // namespace zv
