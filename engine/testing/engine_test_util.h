// Helpers for the engine's tests: a small corpus of generated songs, made
// once per build tree, and synthetic fingerprints.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/fingerprint.h"

namespace zv::testing {

struct CorpusFile {
  std::string kind;     // "clean" or "dirty"
  int song = 0;
  std::string variant;  // "clean", "renamed", "64k", "cut5", "noise20", "wma"
  std::string path;     // absolute
  std::string title, artist, album;
};

// Songs 0-3 (clean and every dirty copy) and songs 500-501 (clean only),
// generated with tools/make-corpus under the build tree. Empty on failure.
const std::vector<CorpusFile>& TestCorpus();

// The files of `TestCorpus()` of one kind/variant, in song order.
std::vector<CorpusFile> CorpusFiles(const std::string& variant);

// A fingerprint shaped like a real one: each word differs from the one
// before in a few bits. Equal seeds give equal fingerprints.
FingerprintItems SyntheticFingerprint(std::uint32_t seed, std::size_t words);

// `items` with `share` of its bits flipped at random.
FingerprintItems FlipBits(FingerprintItems items, double share, std::uint32_t seed);

}  // namespace zv::testing
