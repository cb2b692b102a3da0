/*
 * A fingerprint catalogue kept in SQLite. It holds songs with their artist and fingerprint, plus
 * an index from a fingerprint key to packed (song, word position) entries. A lookup takes keys
 * from the query, finds candidate songs by voting on the position offset, and loads the best-voted
 * candidates. It aligns each one near its offset and keeps the match with the lowest bit error
 * rate. Add writes the song row and buffers index entries in pending_, which is flushed at once
 * or, between BeginBulk and EndBulk, once for the whole batch. Postings merges pending_ so lookups
 * see unflushed entries. Public methods lock mu_, and the helpers expect it to be held.
 */
#include "engine/catalog.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <unordered_map>

#include "engine/index_keys.h"

namespace zv {
namespace {

// The IF NOT EXISTS and OR IGNORE clauses make rerunning the schema on an existing catalogue
// harmless.
constexpr char kSchema[] =
    "CREATE TABLE IF NOT EXISTS meta(name TEXT PRIMARY KEY, value TEXT);"
    "CREATE TABLE IF NOT EXISTS artists(id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE);"
    "CREATE TABLE IF NOT EXISTS songs(id INTEGER PRIMARY KEY, title TEXT NOT NULL,"
    " artist_id INTEGER NOT NULL, album TEXT, artisttype TEXT, lang TEXT, corp TEXT, year TEXT,"
    " provider TEXT, items INTEGER NOT NULL, fp BLOB NOT NULL);"
    "CREATE TABLE IF NOT EXISTS postings(key INTEGER PRIMARY KEY, data BLOB NOT NULL);"
    "INSERT OR IGNORE INTO meta VALUES('format', 'zv-catalog 1');";

// A key shared by more places than this says nothing about any of them
// (silence, a held chord); it is left out of the vote.
constexpr std::size_t kMaxPostings = 5000;
// One index entry: song id (32 bits) and word position (16 bits), little-endian.
constexpr std::size_t kEntryBytes = 6;
// Candidates scored per lookup, best voted first.
constexpr std::size_t kMaxCandidates = 8;
// Alignment search around the voted offset, in words.
constexpr int kRadius = 2;

// A NULL column reads as the empty text.
std::string Text(sqlite3_stmt* st, int col) {
  const unsigned char* t = sqlite3_column_text(st, col);
  return t ? reinterpret_cast<const char*>(t) : std::string();
}

// SQLITE_TRANSIENT makes SQLite copy the text, so `s` may be destroyed after binding.
void Bind(sqlite3_stmt* st, int i, const std::string& s) {
  sqlite3_bind_text(st, i, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
}

// The song goes in four bytes, low byte first, and the position in two. For example, song
// 0x01020304 at position 0x0105 is stored as 04 03 02 01 05 01. Positions above 0xffff would lose
// their high bits, which is why Add stops before such a key.
void AppendEntry(std::string* data, std::uint32_t song, std::uint32_t pos) {
  char e[kEntryBytes];
  for (int i = 0; i < 4; ++i) e[i] = static_cast<char>(song >> (8 * i));
  e[4] = static_cast<char>(pos & 0xff);
  e[5] = static_cast<char>((pos >> 8) & 0xff);
  data->append(e, kEntryBytes);
}

// The inverse of AppendEntry; the song id comes back as a non-negative 32-bit value.
void ReadEntry(const std::string& data, std::size_t i, std::int64_t* song, int* pos) {
  auto b = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(data[i * kEntryBytes + k])); };
  *song = b(0) | b(1) << 8 | b(2) << 16 | b(3) << 24;
  *pos = static_cast<int>(b(4) | b(5) << 8);
}

}  // namespace

// Without `create` the file must already exist. Every error reported after the file is opened
// names the path.
std::unique_ptr<Catalog> Catalog::Open(const std::string& path, bool create, std::string* error) {
  std::error_code ec;
  if (!create && !std::filesystem::exists(path, ec)) {
    if (error) *error = "no catalogue at " + path;
    return nullptr;
  }
  sqlite3* db = nullptr;
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
  if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
    if (error) *error = db ? sqlite3_errmsg(db) : "cannot open " + path;
    sqlite3_close(db);
    return nullptr;
  }
  std::unique_ptr<Catalog> c(new Catalog(db));
  c->path_ = path;
  // Waits up to 10 seconds for locks held by other connections before a statement fails as busy.
  sqlite3_busy_timeout(db, 10000);
  // An existing catalogue is used as it is; its schema is only made once.
  bool ready = !create && c->Exec("SELECT 1 FROM meta LIMIT 1");
  // When `create` is set this always runs; rerunning is harmless. It also runs for an existing
  // file that has no meta table.
  if (!ready && (!c->Exec("PRAGMA journal_mode=WAL", error) || !c->Exec(kSchema, error))) {
    if (error && error->find(path) == std::string::npos) *error = path + ": " + *error;
    return nullptr;
  }
  // Statements are prepared only after the schema exists, because preparing refers to its tables.
  if (!c->Exec("PRAGMA synchronous=NORMAL", error) || !c->Prepare(error)) {
    if (error && error->find(path) == std::string::npos) *error = path + ": " + *error;
    return nullptr;
  }
  return c;
}

Catalog::~Catalog() {
  // Ending a bulk batch here commits the songs and index entries still pending.
  if (bulk_) EndBulk();
  for (sqlite3_stmt* st : {postings_, load_, find_artist_, add_artist_, add_song_, put_postings_})
    sqlite3_finalize(st);
  sqlite3_close(db_);
}

// `error` is optional; SQLite's message is copied and then freed.
bool Catalog::Exec(const char* sql, std::string* error) {
  char* msg = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &msg) == SQLITE_OK) return true;
  if (error) *error = msg ? msg : "database error";
  sqlite3_free(msg);
  return false;
}

// Each statement is prepared once and reused with reset and bind. If one fails, those already
// prepared are finalized by the destructor.
bool Catalog::Prepare(std::string* error) {
  struct {
    sqlite3_stmt** st;
    const char* sql;
  } all[] = {
      {&postings_, "SELECT data FROM postings WHERE key = ?1"},
      {&load_, "SELECT s.title, a.name, s.album, s.artisttype, s.lang, s.corp, s.year, s.provider,"
               " s.artist_id, s.fp FROM songs s JOIN artists a ON a.id = s.artist_id WHERE s.id = ?1"},
      {&find_artist_, "SELECT id FROM artists WHERE name = ?1"},
      {&add_artist_, "INSERT INTO artists(name) VALUES(?1)"},
      {&add_song_, "INSERT INTO songs(title, artist_id, album, artisttype, lang, corp, year, provider,"
                   " items, fp) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)"},
      {&put_postings_, "INSERT OR REPLACE INTO postings(key, data) VALUES(?1, ?2)"},
  };
  for (auto& s : all) {
    if (sqlite3_prepare_v3(db_, s.sql, -1, SQLITE_PREPARE_PERSISTENT, s.st, nullptr) != SQLITE_OK) {
      if (error) *error = sqlite3_errmsg(db_);
      return false;
    }
  }
  return true;
}

// Gives the stored entries for `key` followed by any pending ones. An unknown key gives empty data
// and true; only a database error gives false.
bool Catalog::Postings(std::uint32_t key, std::string* data) {
  data->clear();
  sqlite3_reset(postings_);
  sqlite3_bind_int64(postings_, 1, key);
  int rc = sqlite3_step(postings_);
  if (rc == SQLITE_ROW) {
    const char* blob = static_cast<const char*>(sqlite3_column_blob(postings_, 0));
    // A zero-length blob can come back as null, so an empty source with length 0 is used.
    data->assign(blob ? blob : "", static_cast<std::size_t>(sqlite3_column_bytes(postings_, 0)));
  }
  sqlite3_reset(postings_);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) return false;
  auto it = pending_.find(key);
  if (it != pending_.end()) data->append(it->second);
  return true;
}

// Outputs up to kMaxCandidates (song, offset) pairs, best voted first. For example, a query key at
// position 3 that is stored at word 10 of a song votes for offset 7 of that song.
bool Catalog::FindCandidates(const std::vector<KeyAt>& keys, std::vector<std::pair<std::int64_t, int>>* out) {
  out->clear();
  // Votes per (song, offset); an offset is stored word index - query word index.
  std::unordered_map<std::int64_t, std::unordered_map<int, int>> votes;
  std::string data;
  for (const KeyAt& k : keys) {
    if (!Postings(k.key, &data)) return false;
    std::size_t n = data.size() / kEntryBytes;
    // Very common keys are skipped entirely; they add no votes.
    if (n > kMaxPostings) continue;
    for (std::size_t i = 0; i < n; ++i) {
      std::int64_t song;
      int pos;
      ReadEntry(data, i, &song, &pos);
      ++votes[song][pos - static_cast<int>(k.pos)];
    }
  }
  // Each song's best offset, counting the neighbouring offsets too: a cut
  // that falls between two words shifts some keys by one.
  struct Cand {
    std::int64_t song;
    int offset;
    int votes;
  };
  std::vector<Cand> cands;
  for (auto& [song, offsets] : votes) {
    Cand best{song, 0, 0};
    for (auto& [off, n] : offsets) {
      int total = n;
      for (int d : {-1, 1}) {
        auto it = offsets.find(off + d);
        if (it != offsets.end()) total += it->second;
      }
      // Each offset also counts its two neighbours. For example, with votes 7:5 and 8:3, both
      // offsets total 8, and the tie goes to the lower offset, 7.
      if (total > best.votes || (total == best.votes && off < best.offset)) best = {song, off, total};
    }
    cands.push_back(best);
  }
  // A single shared key is chance unless the query has only a few keys.
  const int min_votes = keys.size() < 24 ? 1 : 2;
  std::sort(cands.begin(), cands.end(), [](const Cand& a, const Cand& b) {
    // Ties on votes are broken by song id, so the candidate order does not depend on the hash
    // map's iteration order.
    return a.votes != b.votes ? a.votes > b.votes : a.song < b.song;
  });
  for (const Cand& c : cands) {
    if (c.votes < min_votes || out->size() >= kMaxCandidates) break;
    out->emplace_back(c.song, c.offset);
  }
  return true;
}

// Returns false when there is no row with that id. Each fingerprint item takes four bytes, and
// trailing bytes short of a whole item are dropped.
bool Catalog::LoadSong(std::int64_t id, SongInfo* song, FingerprintItems* items) {
  sqlite3_reset(load_);
  sqlite3_bind_int64(load_, 1, id);
  if (sqlite3_step(load_) != SQLITE_ROW) return false;
  song->songid = static_cast<std::int32_t>(id);
  song->title = Text(load_, 0);
  song->artist = Text(load_, 1);
  song->album = Text(load_, 2);
  song->artisttype = Text(load_, 3);
  song->lang = Text(load_, 4);
  song->corp = Text(load_, 5);
  song->year = Text(load_, 6);
  song->provider = Text(load_, 7);
  song->artistid = sqlite3_column_int(load_, 8);
  const void* blob = sqlite3_column_blob(load_, 9);
  int bytes = sqlite3_column_bytes(load_, 9);
  items->resize(static_cast<std::size_t>(bytes) / 4);
  if (blob && !items->empty()) std::memcpy(items->data(), blob, items->size() * 4);
  sqlite3_reset(load_);
  return true;
}

// Add also looks up while holding mu_, which is why the search itself lives in LookupLocked.
bool Catalog::Lookup(const FingerprintItems& query, CatalogMatch* match, std::string* error) {
  std::lock_guard lk(mu_);
  return LookupLocked(query, match, error);
}

// Candidates that cannot be loaded are skipped. Because `found` and `match` carry over between
// calls, a later pass replaces the match only with a lower bit error rate.
bool Catalog::Score(const FingerprintItems& query, const std::vector<KeyAt>& keys, CatalogMatch* match,
                    bool* found) {
  std::vector<std::pair<std::int64_t, int>> cands;
  if (!FindCandidates(keys, &cands)) return false;
  for (auto& [id, offset] : cands) {
    SongInfo song;
    FingerprintItems stored;
    if (!LoadSong(id, &song, &stored)) continue;
    Alignment a = BestAlignment(query, stored, offset, kRadius);
    if (IsMatch(a) && (!*found || a.ber < match->alignment.ber)) {
      match->song = std::move(song);
      match->alignment = a;
      *found = true;
    }
  }
  return true;
}

bool Catalog::LookupLocked(const FingerprintItems& query, CatalogMatch* match, std::string* error) {
  if (error) error->clear();
  bool found = false;
  // A spread of the query's words finds a stored song that covers much of
  // the query; only when that fails are all words asked, for a stored song
  // that is a short part of the query.
  std::vector<KeyAt> quick = SpreadKeys(query, kQuickKeys);
  bool ok = Score(query, quick, match, &found);
  // The full key set is tried only when the quick pass found nothing and used fewer keys than the
  // query has words.
  if (ok && !found && quick.size() < query.size()) {
    std::vector<KeyAt> all = AllKeys(query);
    if (all.size() > quick.size()) ok = Score(query, all, match, &found);
  }
  // A search with no match returns false with an empty error; only a database failure fills the
  // error in.
  if (!ok && error) *error = sqlite3_errmsg(db_);
  return ok && found;
}

// Finds the artist or inserts it, returning -1 if the insert fails. It runs inside Add's
// transaction, so a rollback also removes a new artist.
std::int64_t Catalog::ArtistId(const std::string& name) {
  sqlite3_reset(find_artist_);
  Bind(find_artist_, 1, name);
  if (sqlite3_step(find_artist_) == SQLITE_ROW) {
    std::int64_t id = sqlite3_column_int64(find_artist_, 0);
    sqlite3_reset(find_artist_);
    return id;
  }
  sqlite3_reset(find_artist_);
  sqlite3_reset(add_artist_);
  Bind(add_artist_, 1, name);
  if (sqlite3_step(add_artist_) != SQLITE_DONE) return -1;
  return sqlite3_last_insert_rowid(db_);
}

AddResult Catalog::Add(SongInfo* song, const FingerprintItems& items, std::string* error, bool check_known) {
  std::lock_guard lk(mu_);
  if (items.size() < kMinItems) {
    if (error) *error = "the fingerprint is too short";
    return AddResult::kFailed;
  }
  CatalogMatch known;
  std::string err;
  // A known fingerprint with the same title and artist writes nothing and returns the existing
  // ids. A match with a different title or artist is added as a new song.
  if (check_known && LookupLocked(items, &known, &err) && known.song.title == song->title &&
      known.song.artist == song->artist) {
    song->songid = known.song.songid;
    song->artistid = known.song.artistid;
    return AddResult::kKnown;
  }
  // Inside a bulk batch the batch's transaction is used, so a later failure in this song does not
  // roll back its earlier songs here.
  const bool own_tx = !bulk_;
  if (own_tx && !Exec("BEGIN IMMEDIATE", error)) return AddResult::kFailed;
  auto fail = [&] {
    if (error) *error = sqlite3_errmsg(db_);
    if (own_tx) Exec("ROLLBACK");
    return AddResult::kFailed;
  };
  std::int64_t artist = ArtistId(song->artist);
  if (artist < 0) return fail();
  sqlite3_reset(add_song_);
  Bind(add_song_, 1, song->title);
  sqlite3_bind_int64(add_song_, 2, artist);
  Bind(add_song_, 3, song->album);
  Bind(add_song_, 4, song->artisttype);
  Bind(add_song_, 5, song->lang);
  Bind(add_song_, 6, song->corp);
  Bind(add_song_, 7, song->year);
  Bind(add_song_, 8, song->provider);
  sqlite3_bind_int64(add_song_, 9, static_cast<std::int64_t>(items.size()));
  // SQLITE_STATIC is enough because `items` outlives the step that reads it.
  sqlite3_bind_blob(add_song_, 10, items.data(), static_cast<int>(items.size() * 4), SQLITE_STATIC);
  if (sqlite3_step(add_song_) != SQLITE_DONE) return fail();
  std::int64_t id = sqlite3_last_insert_rowid(db_);
  for (const KeyAt& k : AllKeys(items)) {
    // Stops at the first key whose position does not fit in 16 bits, so later words of a long
    // fingerprint are not indexed.
    if (k.pos > 0xffff) break;
    AppendEntry(&pending_[k.key], static_cast<std::uint32_t>(id), k.pos);
  }
  // Outside a batch the entries are flushed at once. On failure they are dropped so that later
  // lookups do not see a song that was rolled back.
  if (!bulk_ && !FlushPostings()) {
    pending_.clear();
    return fail();
  }
  if (own_tx && !Exec("COMMIT", error)) {
    Exec("ROLLBACK");
    return AddResult::kFailed;
  }
  // The ids are written back only for kAdded and kKnown.
  song->songid = static_cast<std::int32_t>(id);
  song->artistid = static_cast<std::int32_t>(artist);
  return AddResult::kAdded;
}

bool Catalog::Stats(CatalogStats* stats) {
  std::lock_guard lk(mu_);
  struct {
    std::int64_t* out;
    const char* sql;
  } all[] = {{&stats->songs, "SELECT count(*) FROM songs"},
             {&stats->artists, "SELECT count(*) FROM artists"},
             {&stats->index_entries, "SELECT coalesce(sum(length(data)), 0) / 6 FROM postings"}};
  for (auto& q : all) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, q.sql, -1, &st, nullptr) != SQLITE_OK) return false;
    bool ok = sqlite3_step(st) == SQLITE_ROW;
    if (ok) *q.out = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    if (!ok) return false;
  }
  std::error_code ec;
  auto size = std::filesystem::file_size(path_, ec);
  // Only the main file's size is counted; it is 0 when the size cannot be read.
  stats->file_bytes = ec ? 0 : static_cast<std::int64_t>(size);
  return true;
}

// Appends each key's pending entries to its stored blob and writes the whole blob back. pending_
// is cleared only when every key is written; on failure the caller discards it.
bool Catalog::FlushPostings() {
  std::string data;
  for (auto& [key, entries] : pending_) {
    sqlite3_reset(postings_);
    sqlite3_bind_int64(postings_, 1, key);
    int rc = sqlite3_step(postings_);
    data.clear();
    if (rc == SQLITE_ROW) {
      const char* blob = static_cast<const char*>(sqlite3_column_blob(postings_, 0));
      data.assign(blob ? blob : "", static_cast<std::size_t>(sqlite3_column_bytes(postings_, 0)));
    }
    sqlite3_reset(postings_);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) return false;
    data += entries;
    sqlite3_reset(put_postings_);
    sqlite3_bind_int64(put_postings_, 1, key);
    sqlite3_bind_blob(put_postings_, 2, data.data(), static_cast<int>(data.size()), SQLITE_STATIC);
    if (sqlite3_step(put_postings_) != SQLITE_DONE) return false;
  }
  pending_.clear();
  return true;
}

// Calling this again during a batch does nothing. Until EndBulk, every Add shares one transaction
// and its index entries stay in memory.
bool Catalog::BeginBulk() {
  std::lock_guard lk(mu_);
  if (bulk_) return true;
  bulk_ = Exec("BEGIN IMMEDIATE");
  return bulk_;
}

bool Catalog::EndBulk() {
  std::lock_guard lk(mu_);
  if (!bulk_) return true;
  // The flag is cleared first, so a failed end does not leave the catalogue in bulk mode.
  bulk_ = false;
  if (FlushPostings() && Exec("COMMIT")) return true;
  pending_.clear();
  // Rolling back discards every song added since BeginBulk.
  Exec("ROLLBACK");
  return false;
}

}  // namespace zv
