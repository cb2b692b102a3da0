// Acoustic fingerprints of song files: the audio is decoded, resampled to
// what Chromaprint works on and fed to it; the raw fingerprint is one 32-bit
// word per ~124 ms of sound.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "extract_tool/decode/decode_status.h"

namespace zv {

inline constexpr int kFingerprintSeconds = 120;  // how much of a song is fingerprinted

using FingerprintItems = std::vector<std::uint32_t>;

// What decoding a file tells besides its fingerprint.
struct AudioFacts {
  int kbps = 0;              // bit rate in kbit/s, 0 when unknown
  unsigned length_s = 0;     // play length in seconds, 0 when unknown
};

// Fingerprints the first `max_seconds` of `path`. kOk only when audio was
// decoded and at least one fingerprint word came out; otherwise the reason
// (kDecodeFailed for a stream too short or too damaged to give a word).
DecodeStatus FingerprintFile(const std::string& path, int max_seconds, FingerprintItems* items,
                             AudioFacts* facts);

// Fingerprints 16-bit mono PCM at `sample_rate` (for tests and clips in
// memory).
FingerprintItems FingerprintPcm(const std::int16_t* samples, std::size_t count, int sample_rate);

// A 64-bit signature of the whole fingerprint: equal fingerprints give equal
// signatures, an empty fingerprint gives 0.
std::uint64_t FingerprintSignature(const FingerprintItems& items);

}  // namespace zv
