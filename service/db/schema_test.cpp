#include "service/db/schema.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/db_names.h"
#include "platform/test_support.h"
#include "service/db/sqlite_db.h"

namespace zv {
namespace {

using testing::TempDir;

// Runs `sql` and concatenates column `col` of every row, each value followed by one space, so two
// rows "a" and "b" give "a b ".
std::string Column(SqliteDb& db, const std::string& sql, int col = 0) {
  SqliteStatement stmt;
  std::string out;
  EXPECT_TRUE(db.Prepare(sql, &stmt)) << sql << ": " << db.error().description;
  while (stmt.Step() == StepResult::kRow) out += std::string(stmt.Text(col)) + " ";
  return out;
}

// Joins names in the same one-space-after form as Column, so {"A","B"} gives "A B " and equals a
// two-row query result.
std::string Joined(auto names) {
  std::string out;
  for (std::string_view n : names) out.append(n).append(" ");
  return out;
}

TEST(CreateSongDatabase, MakesEveryTableWithItsColumnsInOrderAndTheIndexes) {
  TempDir dir;
  std::string path = dir / "Data/my.dat";  // the folder does not exist yet
  std::string error;
  ASSERT_TRUE(CreateSongDatabase(path, &error)) << error;

  SqliteDb db;
  // Open, unlike OpenOrCreate, does not create a missing file, so this also shows the file was
  // made; 100 is the busy timeout in milliseconds.
  ASSERT_TRUE(db.Open(path, 100));
  // Ordering by rowid gives creation order, which SongDatabaseSchema takes from DbNames::kTables;
  // the sqlite% filter drops internal tables such as the one AUTOINCREMENT adds.
  EXPECT_EQ(Column(db, "select name from sqlite_master where type = 'table' and name not like 'sqlite%' order by rowid"),
            Joined(DbNames::kTables));
  EXPECT_EQ(Column(db, "select name from pragma_table_info('SONG_PLUGIN_TABLE')"), Joined(DbNames::kSongColumns));
  EXPECT_EQ(Column(db, "select name from pragma_table_info('SONG_TABLE')"), Joined(DbNames::kSongColumns));
  EXPECT_EQ(Column(db, "select name from pragma_table_info('MCD_QUEUE_TABLE')"), Joined(DbNames::kDownloadQueueColumns));
  EXPECT_EQ(Column(db, "select name from pragma_table_info('RANK_TABLE')"), Joined(DbNames::kRankColumns));
  // Checks ColumnType for an ID, a text, an integer and another text column; results follow cid,
  // the column's position in the table.
  EXPECT_EQ(Column(db, "select type from pragma_table_info('SONG_PLUGIN_TABLE') where name in "
                       "('ID', 'SONG_LOCATION', 'SONG_RECOG_SIG1', 'SONG_RECOG_FP', 'SONG_STATUS') order by cid"),
            "INTEGER TEXT INTEGER TEXT INTEGER ");
  EXPECT_EQ(Column(db, "select group_concat(name) from pragma_index_info('IDX_SONG_PLUGIN_SIG')"),
            "SONG_RECOG_SIG1,SONG_RECOG_SIG2 ");
  EXPECT_EQ(Column(db, "select group_concat(name) from pragma_index_info('IDX_SONG_PLUGIN_LOCATION')"),
            "SONG_LOCATION ");
  // WAL mode is set after the commit and is kept in the file, so a new connection reports it.
  EXPECT_EQ(Column(db, "pragma journal_mode"), "wal ");
}

TEST(CreateSongDatabase, LeavesADatabaseWithTablesAloneAndFillsAnEmptyFile) {
  TempDir dir;
  std::string path = dir / "my.dat";
  {
    SqliteDb db;
    ASSERT_TRUE(db.OpenOrCreate(path));
    ASSERT_TRUE(db.Exec("create table KEEP (X)"));
  }
  // The file already holds table KEEP, so sqlite_master is not empty, no schema is added, and the
  // call still succeeds.
  ASSERT_TRUE(CreateSongDatabase(path));
  SqliteDb db;
  ASSERT_TRUE(db.Open(path, 100));
  EXPECT_EQ(Column(db, "select name from sqlite_master"), "KEEP ");

  // A zero-byte file opens as a database with no tables and therefore gets the full schema.
  testing::WriteFile(dir / "empty.dat", "");
  ASSERT_TRUE(CreateSongDatabase(dir / "empty.dat"));
  SqliteDb empty;
  ASSERT_TRUE(empty.Open(dir / "empty.dat", 100));
  EXPECT_EQ(Column(empty, "select count(*) from sqlite_master where name = 'SONG_PLUGIN_TABLE'"), "1 ");
}

TEST(CreateSongDatabase, RefusesAFileThatIsNotADatabase) {
  TempDir dir;
  // 2048 bytes without a database header make the first statement that reads the file fail.
  std::string junk(2048, 'x');
  testing::WriteFile(dir / "my.dat", junk);
  std::string error;
  EXPECT_FALSE(CreateSongDatabase(dir / "my.dat", &error));
  // Fail prefixes the message with the path, so the file name appears in it.
  EXPECT_NE(error.find("my.dat"), std::string::npos) << error;
  // The refused file's bytes are unchanged.
  EXPECT_EQ(testing::ReadFile(dir / "my.dat"), junk);
}

}  // namespace
}  // namespace zv
