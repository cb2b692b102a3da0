// Where the engine looks a fingerprint up: a recognition server (an http or
// https address) or a local catalogue (a path or a file:// address).
#pragma once

#include <memory>
#include <string>

#include "engine/fingerprint.h"
#include "engine/song_info.h"

namespace zv {

enum class LookupOutcome {
  kMatch,    // `song` holds the answer
  kNoMatch,  // the song is not known
  kLimit,    // the user's daily number of recognitions is used up; `limit` holds it
  kFailed,   // no answer (server down, bad answer, catalogue unreadable); `error` says why
};

struct LookupAnswer {
  LookupOutcome outcome = LookupOutcome::kFailed;
  SongInfo song;
  double ber = 1.0;
  int limit = 0;
  std::string error;
};

class SongLookup {
 public:
  virtual ~SongLookup() = default;
  // Thread-safe.
  virtual LookupAnswer Lookup(const FingerprintItems& items, unsigned length_s) = 0;
};

struct LookupSettings {
  std::string server;    // the engine's server argument
  std::string conf_ini;  // proxy settings for a server ([PROXY] of conf.ini)
  std::string user;      // the installation's user identifier sent to a server
};

// Never null: an address that cannot be used gives a lookup whose every
// answer is kFailed with the reason.
std::unique_ptr<SongLookup> MakeSongLookup(const LookupSettings& settings);

}  // namespace zv
