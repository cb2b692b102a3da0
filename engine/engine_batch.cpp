#include "engine/engine_batch.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>

#include "common/registry_names.h"
#include "common/song_status.h"
#include "engine/task_records.h"
#include "platform/dir_walk.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "tags/tag_reader.h"

namespace zv {
namespace {

std::string UserIdentifier() {
  std::string id;
  std::string key = std::string(reg::kHive) + "\\" + reg::kZorvanKey;
  if (RegReadString(key, reg::kInstallationIdValue, &id, 64) != RegResult::kOk) return {};
  return id;
}

// The command line spells the home's files the way the design does
// ("...\data\taginfo.dat", "...\conf.ini"); they are found whatever the
// separator and the letter case of each component.
std::string LocalPath(std::string path) {
  if (path.empty() || GetPathKind(path) != PathKind::kMissing) return path;
  return ResolvePath(path);
}

const char* OutcomeText(const RecoTagInfo& r) {
  switch (r.bSuccess) {
    case kStatusRecognised: return "recognised";
    case kStatusNotInLibrary: return "not in the library";
    case kStatusFileMissing: return "file missing";
    case kStatusTimedOut: return "lookup failed";
    default: return "unchanged";
  }
}

}  // namespace

bool AnalyseRecord(RecoTagInfo* rec, FingerprintItems* items) {
  items->clear();
  std::string path = FieldText(rec->filepath, sizeof rec->filepath);
  if (path.empty() || GetPathKind(path) == PathKind::kMissing) {
    rec->bSuccess = kStatusFileMissing;
    return false;
  }
  AudioFacts facts;
  if (FingerprintFile(path, kFingerprintSeconds, items, &facts) != DecodeStatus::kOk) {
    rec->bSuccess = kStatusNotInLibrary;
    return false;
  }
  std::memset(rec->fp, 0, sizeof rec->fp);
  std::copy_n(items->begin(), std::min<std::size_t>(items->size(), 256), rec->fp);
  std::uint64_t sig = FingerprintSignature(*items);
  rec->sig1 = static_cast<std::uint32_t>(sig >> 32);
  rec->sig2 = static_cast<std::uint32_t>(sig);
  rec->nKbps = facts.kbps;
  rec->unLength = facts.length_s;
  CopyFileFields(TagReader().Read(path), rec);
  return true;
}

void ApplyAnswer(const LookupAnswer& answer, RecoTagInfo* rec) {
  switch (answer.outcome) {
    case LookupOutcome::kMatch:
      FillRecognition(answer.song, rec);
      rec->bSuccess = kStatusRecognised;
      break;
    case LookupOutcome::kNoMatch:
      rec->bSuccess = kStatusNotInLibrary;
      break;
    case LookupOutcome::kLimit: {
      SongInfo limit;
      limit.title = kDailyLimitTitle;
      limit.artist = std::to_string(answer.limit);
      FillRecognition(limit, rec);
      rec->bSuccess = kStatusNotInLibrary;
      break;
    }
    case LookupOutcome::kFailed:
      rec->bSuccess = kStatusTimedOut;
      break;
  }
}

void RecogniseRecords(std::vector<RecoTagInfo>* records, SongLookup* lookup, int threads, std::string* log) {
  std::atomic<std::size_t> next{0};
  std::vector<std::string> lines(records->size());
  auto work = [&] {
    for (std::size_t i; (i = next++) < records->size();) {
      RecoTagInfo& rec = (*records)[i];
      FingerprintItems items;
      std::string detail;
      if (AnalyseRecord(&rec, &items)) {
        LookupAnswer a = lookup->Lookup(items, rec.unLength);
        ApplyAnswer(a, &rec);
        if (a.outcome == LookupOutcome::kFailed) detail = ": " + a.error;
        if (a.outcome == LookupOutcome::kMatch)
          detail = ": " + a.song.artist + " - " + a.song.title + " (bit errors " +
                   std::to_string(static_cast<int>(a.ber * 1000 + 0.5) / 10.0).substr(0, 4) + " %)";
      }
      lines[i] = FieldText(rec.filepath, sizeof rec.filepath) + ": " + OutcomeText(rec) + detail;
    }
  };
  int n = std::clamp<int>(threads, 1, static_cast<int>(std::max<std::size_t>(1, records->size())));
  std::vector<std::thread> pool;
  for (int t = 1; t < n; ++t) pool.emplace_back(work);
  work();
  for (auto& t : pool) t.join();
  if (log) {
    for (auto& l : lines) *log += l + "\n";
  }
}

int RunEngine(const EngineArgs& args, std::string* log, std::string* error) {
  std::vector<RecoTagInfo> records;
  const std::string task_file = LocalPath(args.task_file);
  if (!ReadTaskRecords(task_file, &records, error)) return 1;
  LookupSettings settings{args.server, LocalPath(args.conf_ini), UserIdentifier()};
  auto lookup = MakeSongLookup(settings);
  unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  RecogniseRecords(&records, lookup.get(), static_cast<int>(std::min(cores, 4u)), log);
  return WriteTaskRecords(task_file, records, error) ? 0 : 1;
}

}  // namespace zv
