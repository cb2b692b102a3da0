/*
 * Implements the song history calls on top of SqliteDb. Each public method builds its statement
 * text through song_sql, opens a fresh connection inside a local Call, and turns the outcome into
 * an HRESULT. Call wraps that connection so a failed Exec, Prepare or Step is logged with the
 * operation name and the full SQL text. RunOne, FirstRow and FetchSong cover the one-statement and
 * first-row cases, and ReadRecords fills a CoTaskMemAlloc array for the two list calls. The
 * database path is read under the mutex on each call, so Init may replace it while other calls
 * run, while the busy time-out is set only at construction.
 */
#include "service/db/zv_db_util.h"

#include <chrono>
#include <optional>
#include <utility>

#include "com/query_interface.h"
#include "com/task_mem.h"
#include "common/home_layout.h"
#include "common/song_status.h"
#include "platform/log.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "service/db/song_row.h"
#include "service/db/song_sql.h"
#include "service/db/sqlite_db.h"

namespace zv {
namespace {

// A text argument as the system's text: up to its first NUL.
std::string_view TextArg(std::string_view s) {
  // Cuts at the first NUL, so an argument such as "/nul.mp3\0' junk" becomes "/nul.mp3" before it
  // reaches any SQL text.
  std::size_t nul = s.find('\0');
  return nul == std::string_view::npos ? s : s.substr(0, nul);
}

// A path that could not travel back in a record's path field is refused.
bool PathFitsRecord(std::string_view path) { return path.size() < kMaxPath; }

// The frame of one call: its own connection, and every statement failure
// logged with the operation's error name before the call returns E_FAIL.
class Call {
 public:
  // With whole_table the connection is also mapped for reading. A failure of either step is logged
  // once with the connection's description and reported as false, and the caller then returns
  // E_FAIL.
  bool Connect(const std::string& path, int busy_timeout_ms, bool whole_table = false) {
    if (db_.Open(path, busy_timeout_ms) && (!whole_table || db_.MapFileForReading())) return true;
    DbLog().Log(kLogError, "Get Connection Error! Description is %s!", db_.error().description.c_str());
    return false;
  }

  bool Run(const char* op, const std::string& sql) {
    if (db_.Exec(sql)) return true;
    return Fail(op, sql);
  }

  bool Prepare(const char* op, const std::string& sql, SqliteStatement* stmt) {
    if (db_.Prepare(sql, stmt)) return true;
    return Fail(op, sql);
  }

  // kRow or kDone; a failure is logged and given as kError.
  StepResult Step(const char* op, const std::string& sql, SqliteStatement* stmt) {
    StepResult r = stmt->Step();
    if (r == StepResult::kError) Fail(op, sql);
    return r;
  }

  // Whether `sql` gives at least one row: kRow, kDone, or kError (logged).
  StepResult Exists(const char* op, const std::string& sql) {
    // The statement lives only for this test. Its Step result is the whole answer, and no column
    // is read.
    SqliteStatement stmt;
    if (!Prepare(op, sql, &stmt)) return StepResult::kError;
    return Step(op, sql, &stmt);
  }

  // Runs a "count(*)" statement into *count.
  bool Count(const char* op, const std::string& sql, std::int64_t* count) {
    // A count query must yield a row, so kDone is treated as a failure here, the same as kError.
    SqliteStatement stmt;
    if (!Prepare(op, sql, &stmt) || Step(op, sql, &stmt) != StepResult::kRow) return false;
    *count = stmt.Int64(0);
    return true;
  }

  // Keeps what the open transaction wrote so far.
  bool Commit(const char* op) {
    // With no transaction open, whether never begun or ended by the engine after a full disk or
    // I/O error, there is nothing to keep, so this reports success.
    if (!db_.InTransaction()) return true;
    return Run(op, "COMMIT");
  }

  void Rollback() {
    // Its result is ignored, because rollback is only reached on a path that is already failing.
    if (db_.InTransaction()) db_.Exec("ROLLBACK");
  }

  // Always returns false, so callers can end with `return Fail(...)`. The info and description are
  // those of the connection's last failure.
  bool Fail(const char* op, const std::string& sql) {
    DbLog().Log(kLogError, "%s Error! SQL is %s, ErrorInfo is %s, Description is %s!", op, sql.c_str(),
                db_.error().info.c_str(), db_.error().description.c_str());
    return false;
  }

 private:
  // One connection per Call, destroyed with the Call when each public method returns.
  SqliteDb db_;
};

// Runs one statement that returns no rows: S_OK or E_FAIL.
HRESULT RunOne(const std::string& db_path, int busy_ms, const char* op, const std::string& sql) {
  // Runs in autocommit with no explicit transaction, so a statement that matches no row still
  // gives S_OK.
  Call call;
  if (!call.Connect(db_path, busy_ms)) return E_FAIL;
  return call.Run(op, sql) ? S_OK : E_FAIL;
}

// Runs a query and hands its first row to `on_row`: S_OK, S_FALSE when
// there is no row (`on_row` not called), or E_FAIL.
template <class OnRow>
HRESULT FirstRow(const std::string& db_path, int busy_ms, const char* op, const std::string& sql, OnRow on_row) {
  Call call;
  if (!call.Connect(db_path, busy_ms)) return E_FAIL;
  SqliteStatement stmt;
  if (!call.Prepare(op, sql, &stmt)) return E_FAIL;
  // Only the first row is stepped, so a query with several matches yields the first in the
  // statement's own order.
  switch (call.Step(op, sql, &stmt)) {
    case StepResult::kDone: return S_FALSE;
    case StepResult::kError: return E_FAIL;
    case StepResult::kRow: break;
  }
  // on_row runs only for kRow, so with S_FALSE or E_FAIL nothing the callback would write is
  // touched.
  on_row(stmt);
  return S_OK;
}

// Maps the first row of `sql` into *pInfo, which is untouched unless S_OK.
HRESULT FetchSong(const std::string& db_path, int busy_ms, const char* op, const std::string& sql,
                  MusicInfo* pInfo) {
  // The column layout is taken from the statement by SongColumns::Of. A row whose path does not
  // fit the record is logged, but the call still returns S_OK.
  return FirstRow(db_path, busy_ms, op, sql, [&](const SqliteStatement& stmt) {
    if (!MapSongRow(stmt, SongColumns::Of(stmt), pInfo))
      DbLog().Log(kLogError, "%s: path longer than a record holds, left empty. SQL is %s", op, sql.c_str());
  });
}

// Reads up to `count` rows of `sql` into a new task-allocator array, each
// mapped by `map_row(stmt, record)`: S_OK with *out and *n set, E_FAIL or
// E_OUTOFMEMORY with nothing handed out.
template <class Record, class MapRow>
HRESULT ReadRecords(Call& call, const char* op, const std::string& sql, std::int64_t count, MapRow map_row,
                    Record** out, int* n) {
  SqliteStatement stmt;
  if (!call.Prepare(op, sql, &stmt)) return E_FAIL;
  // count comes from a count query in the same read transaction, so count slots suffice. Both
  // callers pass at least 1, so the allocation is never zero-sized.
  auto* records = static_cast<Record*>(CoTaskMemAlloc(static_cast<std::size_t>(count) * sizeof(Record)));
  if (!records) {
    DbLog().Log(kLogError, "%s Error! No memory for %lld songs!", op, static_cast<long long>(count));
    return E_OUTOFMEMORY;
  }
  std::int64_t i = 0;
  StepResult r = StepResult::kDone;
  while (i < count && (r = call.Step(op, sql, &stmt)) == StepResult::kRow) map_row(stmt, &records[i++]);
  // A failure part-way frees the partial array so nothing is handed out. On success *n is the
  // number of rows actually read, which may be fewer than count.
  if (r == StepResult::kError) {
    CoTaskMemFree(records);
    return E_FAIL;
  }
  *out = records;
  *n = static_cast<int>(i);
  return S_OK;
}

}  // namespace

ZvDBUtil::ZvDBUtil(std::string db_path, int busy_timeout_ms)
    : path_(std::move(db_path)), busy_timeout_ms_(busy_timeout_ms) {}

HRESULT ZvDBUtil::QueryInterface(const IID& iid, void** ppv) {
  IZvDBUtil* self = this;
  // Both interface IDs map to the same IZvDBUtil pointer, and any other ID gives E_NOINTERFACE.
  return QueryInterfaceFrom(iid, ppv, {{IID_IUnknown, self}, {IID_IZvDBUtil, self}});
}

std::string ZvDBUtil::DatabasePath() const {
  // Returns a copy taken under the lock, since Init may assign path_ from another thread.
  std::lock_guard lk(mu_);
  return path_;
}

HRESULT ZvDBUtil::Init() {
  std::string home = HomeDirectory();
  // S_FALSE rather than a failure: the object keeps the path it had, so one built with an explicit
  // path still works.
  if (home.empty()) {
    DbLog().Log(kLogError, "Get MINI_HOME_PATH Error!");
    return S_FALSE;
  }
  // The path is built outside the lock, and only the assignment is guarded.
  std::string path = ResolvePath(JoinPath(home, home::kDatabase));
  std::lock_guard lk(mu_);
  path_ = std::move(path);
  return S_OK;
}

HRESULT ZvDBUtil::GetSongInfo(std::string_view path, MusicInfo* pInfo) {
  // A null output is refused before any connection is opened.
  if (!pInfo) return E_POINTER;
  return FetchSong(DatabasePath(), busy_timeout_ms_, "Get Song Info", song_sql::SelectSongByPath(TextArg(path)),
                   pInfo);
}

HRESULT ZvDBUtil::GetSongInfobyID(I4 songid, MusicInfo* pInfo) {
  if (!pInfo) return E_POINTER;
  return FetchSong(DatabasePath(), busy_timeout_ms_, "Get Song Info", song_sql::SelectSongById(songid), pInfo);
}

HRESULT ZvDBUtil::InsertSong(std::string_view path_arg, int status) {
  std::string_view path = TextArg(path_arg);
  // The length is checked after the NUL cut. The size must stay below kMaxPath so a terminator
  // still fits: the tests accept 259 bytes and refuse 260.
  if (path.empty() || !PathFitsRecord(path)) {
    DbLog().Log(kLogError, "Insert Song Error! Path is empty or longer than %zu bytes: %.*s", kMaxPath - 1,
                static_cast<int>(path.size()), path.data());
    return E_INVALIDARG;
  }
  Call call;
  if (!call.Connect(DatabasePath(), busy_timeout_ms_)) return E_FAIL;
  // The test and the insert form one write transaction, so two callers
  // never both add the same path.
  if (!call.Run("Insert Song", "BEGIN IMMEDIATE")) return E_FAIL;
  // Failures of this test are logged under the "IsSongExisted(const string&)" label.
  StepResult exists = call.Exists("IsSongExisted(const string&)", song_sql::SelectLocation(path));
  // kError ends the work. kRow means the path is known and only its status changes, while kDone
  // means a new row is inserted.
  bool ok = exists != StepResult::kError;
  if (ok && exists == StepResult::kRow) {
    DbLog().Log(kLogInfo,
                "Insert an Old Song, Update it's Status! Song Record is Existed! Music File is %.*s.",
                static_cast<int>(path.size()), path.data());
    ok = call.Run("SetSongStatus", song_sql::SetSongStatus(path, status));
  } else if (ok) {
    ok = call.Run("Insert Song", song_sql::InsertSong(path, status));
  }
  // Any earlier failure, or a failed commit, falls through to rollback, so no half-done insert is
  // kept.
  if (ok && call.Commit("Insert Song")) return S_OK;
  call.Rollback();
  return E_FAIL;
}

HRESULT ZvDBUtil::SetVisitedSign(std::string_view path, UI1 bVisited) {
  return RunOne(DatabasePath(), busy_timeout_ms_, "SetVisitedSign", song_sql::SetVisitedSign(TextArg(path), bVisited));
}

HRESULT ZvDBUtil::UpdateSongInfo(std::string_view path, const MusicInfo& info, const MusicFP& fp) {
  song_sql::SongUpdate u = song_sql::UpdateSongInfo(TextArg(path), info, fp);
  // Each non-empty part is logged before the statement runs, so the log shows it even when the run
  // fails.
  if (!u.fp_text.empty()) DbLog().Log(kLogInfo, "UpdateSongInfo, FP is %s.", u.fp_text.c_str());
  if (!u.sig_text.empty()) DbLog().Log(kLogInfo, "UpdateSongInfo, Sig is %s.", u.sig_text.c_str());
  DbLog().Log(kLogInfo, "UpdateSongInfo, SQL is %s.", u.sql.c_str());
  return RunOne(DatabasePath(), busy_timeout_ms_, "UpdateSongInfo", u.sql);
}

HRESULT ZvDBUtil::DeleteSong(std::string_view path) {
  return RunOne(DatabasePath(), busy_timeout_ms_, "DeleteSong", song_sql::DeleteSong(TextArg(path)));
}

HRESULT ZvDBUtil::IsSongExisted(UI4 sig1, UI4 sig2) {
  // The lambda reads nothing, because only whether a row exists matters: S_OK or S_FALSE.
  return FirstRow(DatabasePath(), busy_timeout_ms_, "IsSongExisted", song_sql::IsSongExisted(sig1, sig2),
                  [](const SqliteStatement&) {});
}

HRESULT ZvDBUtil::GetSongFP(std::string_view path, MusicFP* pfp) {
  if (!pfp) return E_POINTER;
  return FirstRow(DatabasePath(), busy_timeout_ms_, "GetSongFP", song_sql::GetSongFP(TextArg(path)),
                  [&](const SqliteStatement& stmt) {
                    // The values are built in a local and copied once at the end, so *pfp is
                    // written only on S_OK. A NULL column leaves its zero.
                    MusicFP fp{};
                    if (!stmt.IsNull(0)) ParseFpText(stmt.Text(0), fp.fp);
                    // The value is stored as a signed number, and the cast back to UI4 restores
                    // values above 2^31: -2147483647 becomes 0x80000001.
                    if (!stmt.IsNull(1)) fp.sig1 = static_cast<UI4>(stmt.Int64(1));
                    if (!stmt.IsNull(2)) fp.sig2 = static_cast<UI4>(stmt.Int64(2));
                    *pfp = fp;
                  });
}

HRESULT ZvDBUtil::GetOldSongList(MusicInfo** infos, int* nCount) {
  if (!infos || !nCount) return E_POINTER;
  *infos = nullptr;
  const char* op = "GetOldSongList";
  DbLog().Log(kLogInfo, "GetOldSongList Begin");
  Call call;
  // whole_table maps the file, since the list query may walk every row.
  if (!call.Connect(DatabasePath(), busy_timeout_ms_, /*whole_table=*/true)) return E_FAIL;
  // One read transaction: the count that sizes the array and the rows that
  // fill it come from the same snapshot.
  std::int64_t total = 0;
  // If BEGIN or the count fails, the call returns E_FAIL with *infos already null and *nCount
  // untouched.
  if (!call.Run(op, "BEGIN") || !call.Count(op, song_sql::CountSongs(), &total)) return E_FAIL;
  if (total == 0) {
    *nCount = 0;
    return S_FALSE;
  }
  // wanted is the smaller of the request and the table size, or the whole table when the request
  // is below 1. With 5 rows, *nCount 2 gives 2, 20 gives 5, and 0 or -1 gives 5.
  std::int64_t wanted = (*nCount < 1 || total < *nCount) ? total : *nCount;
  std::optional<SongColumns> cols;
  auto map_row = [&](const SqliteStatement& stmt, MusicInfo* info) {
    // The layout is taken from the first row and reused for the rest, since every row comes from
    // one statement.
    if (!cols) cols = SongColumns::Of(stmt);
    if (!MapSongRow(stmt, *cols, info))
      DbLog().Log(kLogError, "GetOldSongList: a path longer than a record holds was left empty.");
  };
  // *nCount is read for the query text before ReadRecords overwrites it with the number of rows
  // read.
  HRESULT hr = ReadRecords(call, op, song_sql::OldSongList(*nCount), wanted, map_row, infos, nCount);
  if (hr == S_OK) DbLog().Log(kLogInfo, "GetOldSongList End");
  return hr;
}

HRESULT ZvDBUtil::RemoveAll() {
  return RunOne(DatabasePath(), busy_timeout_ms_, "RemoveAll", song_sql::RemoveAll());
}

HRESULT ZvDBUtil::SaveSongInfoAndDisplay(std::string_view path, const MusicInfo& /*info*/, int* pID) {
  if (!pID) return E_POINTER;
  return FirstRow(DatabasePath(), busy_timeout_ms_, "Select Song id", song_sql::SelectId(TextArg(path)),
                  [&](const SqliteStatement& stmt) {
                    *pID = static_cast<int>(stmt.Int64(0));
                    DbLog().Log(kLogInfo, "SaveSongInfoAndDisplay, Song id is %d.", *pID);
                  });
}

HRESULT ZvDBUtil::SetSongStatus(std::string_view path, int status) {
  return RunOne(DatabasePath(), busy_timeout_ms_, "SetSongStatus", song_sql::SetSongStatus(TextArg(path), status));
}

HRESULT ZvDBUtil::GetWaitingSongList(InitTaskInfo** infos, int* pCount) {
  if (!infos || !pCount) return E_POINTER;
  *infos = nullptr;
  const char* op = "GetWaitingSongList";
  DbLog().Log(kLogInfo, "GetWaitingSongList Begin");
  Call call;
  if (!call.Connect(DatabasePath(), busy_timeout_ms_)) return E_FAIL;
  std::int64_t count = 0;
  if (!call.Run(op, "BEGIN") || !call.Count(op, song_sql::CountWaiting(), &count)) return E_FAIL;
  *pCount = static_cast<int>(count);
  if (count == 0) return S_FALSE;
  auto map_row = [](const SqliteStatement& stmt, InitTaskInfo* task) {
    // A path too long for the record is logged, and the row is still counted in *pCount.
    if (!MapTaskRow(stmt, task))
      DbLog().Log(kLogError, "GetWaitingSongList: the path of row %u is longer than a record holds.", task->dwID);
  };
  HRESULT hr = ReadRecords(call, op, song_sql::SelectWaiting(), count, map_row, infos, pCount);
  if (hr == S_OK)
    DbLog().Log(kLogInfo, "GetWaitingSongList End");
  else
    *pCount = 0;
  return hr;
}

HRESULT ZvDBUtil::InserTaskList(const InitTaskInfo* infos, int nCount) {
  // A null array is accepted only with no records. With nCount of zero or less, an empty
  // transaction is committed and S_OK returned.
  if (!infos && nCount > 0) return E_POINTER;
  const char* op = "Insert Task List";
  auto start = std::chrono::steady_clock::now();
  Call call;
  if (!call.Connect(DatabasePath(), busy_timeout_ms_)) return E_FAIL;
  // One write transaction for the batch: a path is tested and added with no
  // other writer in between, and the batch costs one disk sync.
  if (!call.Run(op, "BEGIN IMMEDIATE")) return E_FAIL;
  for (int i = 0; i < nCount; ++i) {
    // A path that fills the whole field with no terminator fails PathFitsRecord and is skipped,
    // without stopping the batch.
    std::string_view path = FieldView(infos[i].filepath);
    if (path.empty()) continue;
    if (!PathFitsRecord(path)) {
      DbLog().Log(kLogError, "Insert Task List: task %d has a path without terminator, skipped.", i);
      continue;
    }
    // Each test runs inside the same transaction, so a duplicate later in the batch finds the row
    // its earlier entry added and only resets its status.
    StepResult exists = call.Exists(op, song_sql::SelectLocation(path));
    bool ok = exists != StepResult::kError &&
              call.Run(op, exists == StepResult::kRow ? song_sql::SetSongStatus(path, kStatusWaiting)
                                                      : song_sql::InsertSong(path, kStatusWaiting));
    if (!ok) {
      // Commits instead of rolling back, so the rows before the failing record are kept and the
      // write lock is released before returning.
      call.Commit(op);
      return E_FAIL;
    }
  }
  if (!call.Commit(op)) {
    call.Rollback();
    return E_FAIL;
  }
  // The time covers connecting, the whole batch and the commit, and nCount includes skipped
  // records.
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  DbLog().Log(kLogInfo, "Insert %d songs, time is %d.", nCount, static_cast<int>(ms.count()));
  return S_OK;
}

HRESULT ZvDBUtil::UpdateSongStatus(I4 nOldStatus, I4 nNewStatus) {
  return RunOne(DatabasePath(), busy_timeout_ms_, "UpdateSongStatus",
                song_sql::UpdateSongStatus(nOldStatus, nNewStatus));
}

HRESULT ZvDBUtil::ClearWaitingSongs() {
  // Failures are logged under the "UpdateSongStatus" label.
  return RunOne(DatabasePath(), busy_timeout_ms_, "UpdateSongStatus", song_sql::ClearWaitingSongs());
}

HRESULT CreateZvDBUtil(const IID& iid, void** ppv) {
  if (!ppv) return E_POINTER;
  auto* db = new ZvDBUtil();
  HRESULT hr = db->QueryInterface(iid, ppv);
  // Drops the creation reference. On success the reference QueryInterface handed out keeps the
  // object alive, and on E_NOINTERFACE this release ends it.
  db->Release();
  return hr;
}

}  // namespace zv
