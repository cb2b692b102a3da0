// One run of the recognition engine over a task file: every record is
// fingerprinted (several at once) and looked up, and the file is rewritten
// with the results in the same order and number.
#pragma once

#include <string>
#include <vector>

#include "common/records.h"
#include "engine/song_lookup.h"

namespace zv {

// The title a server's daily-limit answer carries, with the limit in the
// artist field, as the UI expects it.
inline constexpr char kDailyLimitTitle[] = "RECOLIMIT";

// Fills what the file itself tells: a missing file gives status 6, a file
// that cannot be decoded status 3 with nothing else changed; otherwise the
// fingerprint, its signature, bit rate, length and the file's own tags, and
// `*items` holds the fingerprint for the lookup (status left for it). Returns
// whether a lookup should follow.
bool AnalyseRecord(RecoTagInfo* rec, FingerprintItems* items);

// Applies a lookup's answer: a match fills the recognition fields (status
// 1); no match gives 3; a daily limit 3 with "RECOLIMIT" and the limit; a
// failed lookup 5 (try again), since the song may well be known.
void ApplyAnswer(const LookupAnswer& answer, RecoTagInfo* rec);

// AnalyseRecord then ApplyAnswer for every record, `threads` records at a
// time. `log` (may be null) gets one line per record.
void RecogniseRecords(std::vector<RecoTagInfo>* records, SongLookup* lookup, int threads,
                      std::string* log = nullptr);

struct EngineArgs {
  std::string task_file;
  std::string server;
  std::string conf_ini;
};

// The whole run; returns the process exit code (0, or 1 when the task file
// cannot be read or written; `*error` says why). `*log` gets a line per record.
int RunEngine(const EngineArgs& args, std::string* log, std::string* error);

}  // namespace zv
