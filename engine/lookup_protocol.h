// The lookup exchange between the engine and a recognition server: the
// engine POSTs a JSON request to <server>/reco/lookup and gets a JSON answer.
//   request: {"fp": [word, ...], "length": seconds, "user": "id"}
//   answer:  {"result": "match", "ber": 0.07, "song": {"songid": 1, "artistid": 2,
//             "title": "...", "artist": "...", "album": "...", "artisttype": "...",
//             "lang": "...", "corp": "...", "year": "...", "provider": "..."}}
//            {"result": "none"}
//            {"result": "limit", "limit": 100}
#pragma once

#include <string>
#include <string_view>

#include "engine/song_lookup.h"

namespace zv {

inline constexpr char kLookupPath[] = "/reco/lookup";
// A request carries at most this many words (two minutes and some spare).
inline constexpr std::size_t kMaxRequestItems = 4096;
// A user identifier is an installation id; a server keeps one per user and
// day, so a longer one is refused rather than held.
inline constexpr std::size_t kMaxUserBytes = 63;

struct LookupRequest {
  FingerprintItems items;
  unsigned length_s = 0;
  std::string user;
};

std::string EncodeLookupRequest(const LookupRequest& request);
// False (and `*error`) for anything but a well-formed request.
bool DecodeLookupRequest(std::string_view body, LookupRequest* request, std::string* error);

std::string EncodeLookupAnswer(const LookupAnswer& answer);
// A malformed body gives kFailed with the reason.
LookupAnswer DecodeLookupAnswer(std::string_view body);

}  // namespace zv
