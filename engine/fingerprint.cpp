#include "engine/fingerprint.h"

#include <chromaprint.h>

#include <cstdio>

#include "engine/media_facts.h"
#include "extract_tool/decode/audio_pipeline.h"

namespace zv {
namespace {

// Chromaprint works on 11025 Hz mono; the decoder resamples to that once, so
// Chromaprint's own resampler has nothing left to do.
constexpr int kRate = 11025;

class ChromaprintSink : public AudioConsumer {
 public:
  explicit ChromaprintSink(int rate) : ctx_(chromaprint_new(CHROMAPRINT_ALGORITHM_DEFAULT)) {
    if (ctx_ && !chromaprint_start(ctx_, rate, 1)) Drop();
  }
  ~ChromaprintSink() override { Drop(); }
  ChromaprintSink(const ChromaprintSink&) = delete;
  ChromaprintSink& operator=(const ChromaprintSink&) = delete;

  bool Consume(const std::int16_t* samples, std::size_t frames) override {
    if (!ctx_) return false;
    // Chromaprint takes an int count; feed in slices that always fit.
    constexpr std::size_t kSlice = 1 << 20;
    for (std::size_t done = 0; done < frames; done += kSlice) {
      std::size_t n = std::min(kSlice, frames - done);
      if (!chromaprint_feed(ctx_, samples + done, static_cast<int>(n))) return false;
    }
    return true;
  }

  FingerprintItems Finish() {
    FingerprintItems out;
    if (!ctx_ || !chromaprint_finish(ctx_)) return out;
    std::uint32_t* raw = nullptr;
    int size = 0;
    if (chromaprint_get_raw_fingerprint(ctx_, &raw, &size) && raw) {
      out.assign(raw, raw + size);
      chromaprint_dealloc(raw);
    }
    return out;
  }

 private:
  void Drop() {
    if (ctx_) chromaprint_free(ctx_);
    ctx_ = nullptr;
  }
  ChromaprintContext* ctx_;
};

}  // namespace

DecodeStatus FingerprintFile(const std::string& path, int max_seconds, FingerprintItems* items,
                             AudioFacts* facts) {
  items->clear();
  *facts = AudioFacts{};
  AudioPipeline pipeline;
  DecodeStatus st = pipeline.Open(path, DecodeOptions{kRate, 1});
  if (st != DecodeStatus::kOk) return st;
  ChromaprintSink sink(kRate);
  pipeline.SetWindow(0, static_cast<std::int64_t>(max_seconds) * 1000000);
  AudioPipeline::PumpResult r;
  do {
    r = pipeline.Pump(&sink, std::chrono::milliseconds(1000));
  } while (r == AudioPipeline::PumpResult::kMore);
  // A stream that breaks off after some good audio still has a fingerprint,
  // as players still play what came before the damage.
  if (r == AudioPipeline::PumpResult::kFailed && pipeline.delivered_frames() == 0) return pipeline.status();
  *items = sink.Finish();
  if (items->empty()) return DecodeStatus::kDecodeFailed;
  *facts = ReadAudioFacts(path, pipeline.duration_us());
  return DecodeStatus::kOk;
}

FingerprintItems FingerprintPcm(const std::int16_t* samples, std::size_t count, int sample_rate) {
  ChromaprintSink sink(sample_rate);
  sink.Consume(samples, count);
  return sink.Finish();
}

std::uint64_t FingerprintSignature(const FingerprintItems& items) {
  if (items.empty()) return 0;
  // FNV-1a over the little-endian bytes of every word.
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (std::uint32_t w : items) {
    for (int i = 0; i < 4; ++i) {
      h ^= (w >> (8 * i)) & 0xff;
      h *= 0x100000001b3ull;
    }
  }
  return h;
}

}  // namespace zv
