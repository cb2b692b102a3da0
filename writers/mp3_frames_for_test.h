// Walks the MPEG audio frames of an MP3 byte string, for tests that check
// what the encoder produced without a decoder.
#pragma once

#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace zv::testing {

struct Mp3Frame {
  int version;      // 1, 2 or 25 (MPEG-2.5)
  int layer;        // 3 for layer III
  int kbps;
  int sample_rate;
  int channels;
  std::size_t offset;
  std::size_t size;
};

inline std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Frames from `start` up to `end` (exclusive); stops at the first byte that
// does not begin a valid layer III frame.
inline std::vector<Mp3Frame> ParseMp3Frames(const std::string& data, std::size_t start, std::size_t end) {
  static constexpr int kV1[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
  static constexpr int kV2[16] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0};
  static constexpr int kRates[3] = {44100, 48000, 32000};
  std::vector<Mp3Frame> frames;
  std::size_t at = start;
  while (at + 4 <= end) {
    auto b = [&](std::size_t i) { return static_cast<unsigned char>(data[at + i]); };
    if (b(0) != 0xFF || (b(1) & 0xE0) != 0xE0) break;
    int vbits = (b(1) >> 3) & 3, lbits = (b(1) >> 1) & 3, bri = b(2) >> 4, sri = (b(2) >> 2) & 3;
    if (vbits == 1 || lbits != 1 || bri == 0 || bri == 15 || sri == 3) break;
    Mp3Frame f{};
    f.version = vbits == 3 ? 1 : vbits == 2 ? 2 : 25;
    f.layer = 3;
    f.kbps = f.version == 1 ? kV1[bri] : kV2[bri];
    f.sample_rate = kRates[sri] / (f.version == 1 ? 1 : f.version == 2 ? 2 : 4);
    f.channels = (b(3) >> 6) == 3 ? 1 : 2;
    f.offset = at;
    f.size = static_cast<std::size_t>((f.version == 1 ? 144 : 72) * f.kbps * 1000 / f.sample_rate + ((b(2) >> 1) & 1));
    frames.push_back(f);
    at += f.size;
  }
  return frames;
}

// 16-bit interleaved PCM of two tones, `frames` sample frames.
inline std::vector<std::int16_t> SinePcm(int frames, int channels, int rate) {
  std::vector<std::int16_t> pcm(static_cast<std::size_t>(frames) * channels);
  for (int i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c)
      pcm[static_cast<std::size_t>(i) * channels + c] =
          static_cast<std::int16_t>(8000 * std::sin(2 * M_PI * (440.0 + 220 * c) * i / rate));
  return pcm;
}

}  // namespace zv::testing
