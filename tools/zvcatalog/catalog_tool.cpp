/*
 * Adds song files to a catalogue and answers lookup and stats commands. RunCatalogTool checks the
 * arguments and dispatches on the command. For add, AddFiles expands the named paths with
 * CollectFiles and analyses the files on a small thread pool with Analyse; the calling thread then
 * feeds the results to Catalog::Add in the order the files were collected. Lookup fingerprints one
 * file and prints its match from the catalogue, and stats prints counts read from the catalogue.
 * Exit codes are 0 for success, 1 for a lookup without a match and 2 for usage errors or failures.
 */
#include "tools/zvcatalog/catalog_tool.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "engine/catalog.h"
#include "platform/dir_walk.h"
#include "platform/paths.h"
#include "tags/file_kind.h"
#include "tags/tag_reader.h"

namespace zv {
namespace {

// Stored as the provider of each song this tool adds.
constexpr char kProvider[] = "zvcatalog";

// Expands the command-line paths into file names, keeping the order of the arguments. A directory
// contributes every file below it whose name FileKindOfPath recognises. A path named directly is
// taken without that check, and a missing path goes to `missing` instead of the result.
std::vector<std::string> CollectFiles(const std::vector<std::string>& paths, std::vector<std::string>* missing) {
  std::vector<std::string> files;
  for (const std::string& p : paths) {
    switch (GetPathKind(p)) {
      case PathKind::kDirectory: {
        std::vector<std::string> found;
        WalkFiles(p, [&](const std::string& dir, const char* name) {
          if (FileKindOfPath(name) != kKindUnknown) found.push_back(JoinPath(dir, name));
          return WalkStep::kContinue;
        });
        // Sorting within each directory, not across arguments, gives repeated runs the same order
        // and keeps the files of each argument together.
        std::sort(found.begin(), found.end());
        files.insert(files.end(), found.begin(), found.end());
        break;
      }
      case PathKind::kMissing:
        missing->push_back(p);
        break;
      default:
        files.push_back(p);
    }
  }
  return files;
}

// The outcome of analysing one file, produced on a worker thread and consumed in order by
// AddFiles; `decoded` and `items` mean something only when `tags_ok` holds.
struct Analysed {
  bool tags_ok = false;
  bool decoded = false;
  SongInfo song;
  FingerprintItems items;
};

// Reads the tags and fills the song record first. A file without both a title and an artist is not
// fingerprinted at all, so files that will be skipped cost no decoding.
Analysed Analyse(const std::string& path) {
  Analysed a;
  TagFields tags = TagReader().Read(path);
  a.song.title = tags.title;
  a.song.artist = tags.artist;
  a.song.album = tags.album;
  // Keeps at most the first 31 bytes of the date; a shorter date is taken whole.
  a.song.year = tags.date.substr(0, 31);
  a.song.provider = kProvider;
  a.tags_ok = !tags.title.empty() && !tags.artist.empty();
  if (!a.tags_ok) return a;
  AudioFacts facts;
  a.decoded = FingerprintFile(path, kFingerprintSeconds, &a.items, &facts) == DecodeStatus::kOk;
  return a;
}

// Fingerprints `path` and asks the catalogue for its match. Returns 2 when decoding fails or the
// lookup reports an error, 1 when the lookup finds nothing without an error, and 0 after printing
// the match.
int Lookup(Catalog* catalog, const std::string& path, std::FILE* out, std::FILE* err) {
  FingerprintItems items;
  AudioFacts facts;
  DecodeStatus st = FingerprintFile(path, kFingerprintSeconds, &items, &facts);
  if (st != DecodeStatus::kOk) {
    std::fprintf(err, "zvcatalog: %s: %s\n", path.c_str(), DecodeStatusText(st));
    return 2;
  }
  CatalogMatch m;
  std::string error;
  if (!catalog->Lookup(items, &m, &error)) {
    // An empty error text is how a plain miss is told apart from a failed lookup.
    if (!error.empty()) {
      std::fprintf(err, "zvcatalog: %s\n", error.c_str());
      return 2;
    }
    std::fprintf(out, "no match\n");
    return 1;
  }
  const SongInfo& s = m.song;
  std::fprintf(out, "match: %s - %s\nalbum: %s\nsongid: %d\nartistid: %d\nprovider: %s\n", s.artist.c_str(),
               s.title.c_str(), s.album.c_str(), s.songid, s.artistid, s.provider.c_str());
  // The score is one minus the bit error rate: a rate of 0.125 prints a score of 0.875.
  std::fprintf(out, "score: %.3f (bit error rate %.3f over %zu words, offset %d)\n", 1.0 - m.alignment.ber,
               m.alignment.ber, m.alignment.overlap, m.alignment.offset);
  return 0;
}

int Stats(Catalog* catalog, std::FILE* out, std::FILE* err) {
  CatalogStats s;
  if (!catalog->Stats(&s)) {
    std::fprintf(err, "zvcatalog: cannot read the catalogue\n");
    return 2;
  }
  std::fprintf(out, "songs: %lld\nartists: %lld\nindex entries: %lld\nfile bytes: %lld\n",
               static_cast<long long>(s.songs), static_cast<long long>(s.artists),
               static_cast<long long>(s.index_entries), static_cast<long long>(s.file_bytes));
  // Guarded because a catalogue may hold no songs. The division truncates, so 1000 bytes over 3
  // songs prints 333.
  if (s.songs > 0) std::fprintf(out, "bytes per song: %lld\n", static_cast<long long>(s.file_bytes / s.songs));
  return 0;
}

}  // namespace

// Missing paths are reported and counted as failed before any analysis starts. Returns false only
// when the catalogue cannot be opened or the final save fails; failures of single files go to
// `counts`.
bool AddFiles(const std::string& catalog_path, const std::vector<std::string>& paths, AddCounts* counts,
              std::FILE* out, std::string* error) {
  auto catalog = Catalog::Open(catalog_path, true, error);
  if (!catalog) return false;
  std::vector<std::string> missing;
  std::vector<std::string> files = CollectFiles(paths, &missing);
  for (const auto& m : missing) {
    std::fprintf(out, "missing: %s\n", m.c_str());
    ++counts->failed;
  }
  // Decoding runs on every core; learning is one writer, in file order.
  std::vector<Analysed> done(files.size());
  // Each worker fills a slot of `done` and sets its `ready` flag under `mu`. vector<bool> packs
  // its flags into shared words, so even the flags of different files must not be written without
  // the lock.
  std::vector<bool> ready(files.size(), false);
  std::mutex mu;
  std::condition_variable cv;
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    // The atomic counter hands each index to exactly one worker, and a worker stops once the
    // counter passes the end.
    for (std::size_t i; (i = next++) < files.size();) {
      Analysed a = Analyse(files[i]);
      std::lock_guard lk(mu);
      done[i] = std::move(a);
      ready[i] = true;
      cv.notify_all();
    }
  };
  // hardware_concurrency may return 0, which the clamp raises to 1; a machine with 8 cores still
  // gets only 4 workers.
  unsigned n = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < n; ++t) pool.emplace_back(work);
  catalog->BeginBulk();
  for (std::size_t i = 0; i < files.size(); ++i) {
    Analysed a;
    {
      std::unique_lock lk(mu);
      // Waits for file i in particular, so results are consumed in file order even when later
      // files finish first.
      cv.wait(lk, [&] { return ready[i]; });
      a = std::move(done[i]);
    }
    const char* what;
    if (!a.tags_ok) {
      what = "skipped (no title or artist)";
      ++counts->skipped_tags;
    } else if (!a.decoded) {
      what = "failed (not audio or cannot be decoded)";
      ++counts->failed;
    } else {
      std::string err;
      switch (catalog->Add(&a.song, a.items, &err)) {
        case AddResult::kAdded: what = "added"; ++counts->added; break;
        case AddResult::kKnown: what = "known"; ++counts->known; break;
        default: what = "failed"; ++counts->failed; break;
      }
    }
    std::fprintf(out, "%s: %s\n", what, files[i].c_str());
    // Commit every so often so that a long run keeps what it learned.
    if (i % 200 == 199) {
      catalog->EndBulk();
      catalog->BeginBulk();
    }
  }
  // Every worker has finished its files by now, since each index was waited for; joining lets the
  // threads end and reclaims them.
  for (auto& t : pool) t.join();
  // The last batch of additions is saved here, and only this save can fail the whole run.
  if (!catalog->EndBulk()) {
    *error = "cannot save the catalogue";
    return false;
  }
  return true;
}

// args[0] is the catalogue path and args[1] the command. Add takes one or more paths after the
// command, lookup exactly one and stats none; any other shape prints the usage and returns 2.
int RunCatalogTool(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
  const char* usage =
      "Usage: zvcatalog CATALOG add FILE|DIR...\n"
      "       zvcatalog CATALOG lookup FILE\n"
      "       zvcatalog CATALOG stats\n";
  if (args.size() < 2) {
    std::fputs(usage, err);
    return 2;
  }
  const std::string& path = args[0];
  const std::string& cmd = args[1];
  std::string error;
  if (cmd == "add" && args.size() >= 3) {
    AddCounts c;
    if (!AddFiles(path, {args.begin() + 2, args.end()}, &c, out, &error)) {
      std::fprintf(err, "zvcatalog: %s\n", error.c_str());
      return 2;
    }
    // The per-file lines are already printed, so this summary comes last.
    std::fprintf(out, "added %d, already known %d, skipped for missing tags %d, failed %d\n", c.added, c.known,
                 c.skipped_tags, c.failed);
    return 0;
  }
  if ((cmd == "lookup" && args.size() == 3) || (cmd == "stats" && args.size() == 2)) {
    // Lookup and stats open the catalogue with the second Open argument false, whereas AddFiles
    // passes true.
    auto catalog = Catalog::Open(path, false, &error);
    if (!catalog) {
      std::fprintf(err, "zvcatalog: %s\n", error.c_str());
      return 2;
    }
    return cmd == "stats" ? Stats(catalog.get(), out, err) : Lookup(catalog.get(), args[2], out, err);
  }
  std::fputs(usage, err);
  return 2;
}

}  // namespace zv
