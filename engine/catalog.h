// The song catalogue: an SQLite file of songs (their recognition fields and
// fingerprints) with an index from fingerprint keys to song positions, so a
// lookup meets only the songs that share keys with the query and never
// scans the whole catalogue. Candidates are then scored by bit error rate at
// their best alignment. A query may be any part of a song and a stored song
// may be any part of the query. An object may be used from several threads.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/fingerprint.h"
#include "engine/index_keys.h"
#include "engine/matcher.h"
#include "engine/song_info.h"

struct sqlite3;
struct sqlite3_stmt;

namespace zv {

struct CatalogMatch {
  SongInfo song;
  Alignment alignment;
};

struct CatalogStats {
  std::int64_t songs = 0;
  std::int64_t artists = 0;
  std::int64_t index_entries = 0;
  std::int64_t file_bytes = 0;  // the database file, without its WAL
};

enum class AddResult {
  kAdded,   // a new song
  kKnown,   // the catalogue already holds this song under the same title and artist
  kFailed,  // a database error, or a fingerprint too short to match later
};

class Catalog {
 public:
  // Opens the catalogue at `path`; with `create` a missing file is created.
  // nullptr and `*error` when it cannot be opened or is not a catalogue.
  static std::unique_ptr<Catalog> Open(const std::string& path, bool create, std::string* error);
  ~Catalog();
  Catalog(const Catalog&) = delete;
  Catalog& operator=(const Catalog&) = delete;

  // Learns a song. `song->songid` and `song->artistid` are given by the
  // catalogue (the existing song's for kKnown); the provider is kept as given.
  // `check_known` false skips the look for the same song (bulk loads of
  // songs known to be new).
  AddResult Add(SongInfo* song, const FingerprintItems& items, std::string* error = nullptr,
                bool check_known = true);

  // The best matching song, if any matches (see IsMatch). False with
  // `*error` set on a database error, false with an empty error for no match.
  bool Lookup(const FingerprintItems& query, CatalogMatch* match, std::string* error = nullptr);

  bool Stats(CatalogStats* stats);

  // Groups many Adds into one transaction, and writes each index key once
  // for all of them (much faster for bulk learning). Songs added in bulk are
  // found by lookups at once, before EndBulk.
  bool BeginBulk();
  bool EndBulk();

 private:
  explicit Catalog(sqlite3* db) : db_(db) {}
  bool Prepare(std::string* error);
  bool FindCandidates(const std::vector<KeyAt>& keys, std::vector<std::pair<std::int64_t, int>>* out);
  bool Postings(std::uint32_t key, std::string* data);
  bool FlushPostings();
  bool Score(const FingerprintItems& query, const std::vector<KeyAt>& keys, CatalogMatch* match,
             bool* found);
  bool LoadSong(std::int64_t id, SongInfo* song, FingerprintItems* items);
  bool LookupLocked(const FingerprintItems& query, CatalogMatch* match, std::string* error);
  std::int64_t ArtistId(const std::string& name);
  bool Exec(const char* sql, std::string* error = nullptr);

  std::mutex mu_;
  sqlite3* db_;
  std::string path_;
  sqlite3_stmt* postings_ = nullptr;
  sqlite3_stmt* load_ = nullptr;
  sqlite3_stmt* find_artist_ = nullptr;
  sqlite3_stmt* add_artist_ = nullptr;
  sqlite3_stmt* add_song_ = nullptr;
  sqlite3_stmt* put_postings_ = nullptr;
  bool bulk_ = false;
  // Index entries not yet written: key -> packed (song, position) entries.
  std::unordered_map<std::uint32_t, std::string> pending_;
};

}  // namespace zv
