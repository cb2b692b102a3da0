/*
 * Drives the chain one Step at a time: a Step first asks the decoder for a frame and reads and
 * sends a packet only when none is ready. Each frame is placed on a microsecond time line counted
 * from the source's origin, trimmed to the window, converted and handed over. Once the delivery
 * ends, Finish drains the converter, and done_ keeps later Pump calls from decoding more.
 */
#include "extract_tool/decode/audio_pipeline.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mathematics.h>
}

#include <algorithm>

namespace zv {

namespace {

constexpr std::int64_t kMicro = 1000000;
// Decoders that carry state across frames (the MP3 bit reservoir) need a
// little audio before the first sample that counts.
constexpr std::int64_t kSeekPrerollUs = 250000;

}  // namespace

AudioPipeline::AudioPipeline() : frame_(av_frame_alloc()), packet_(av_packet_alloc()) {}

AudioPipeline::~AudioPipeline() {
  av_frame_free(&frame_);
  av_packet_free(&packet_);
}

DecodeStatus AudioPipeline::Open(const std::string& path, const DecodeOptions& options) {
  if (!frame_ || !packet_) return status_ = DecodeStatus::kDecodeFailed;
  status_ = source_.Open(path);
  if (status_ != DecodeStatus::kOk) return status_;
  const AVStream* stream = source_.audio_stream();
  status_ = decoder_.Open(stream);
  if (status_ != DecodeStatus::kOk) return status_;
  const int channels = stream->codecpar->ch_layout.nb_channels;
  const int rate = stream->codecpar->sample_rate;
  if (channels <= 0 || rate <= 0) return status_ = DecodeStatus::kConverterFailed;
  PcmFormat out{options.sample_rate > 0 ? options.sample_rate : rate,
                options.channels > 0 ? std::min(options.channels, 2) : std::min(channels, 2)};
  converter_ = std::make_unique<PcmConverter>(out);
  start_us_ = 0;
  stop_us_ = -1;
  next_us_ = 0;
  position_us_ = -1;
  delivered_ = 0;
  eof_sent_ = done_ = reached_end_ = declined_ = false;
  return status_;
}

void AudioPipeline::SetWindow(std::int64_t start_us, std::int64_t stop_us) {
  start_us_ = std::max<std::int64_t>(start_us, 0);
  stop_us_ = stop_us;
  // Seeks a quarter second early: for a start of 1.5 s the source goes to 1.25 s, and HandleFrame
  // discards what lies before 1.5 s. If the seek fails, decoding starts at the beginning and the
  // same trimming keeps the window exact.
  if (start_us_ > 0 && source_.Seek(std::max<std::int64_t>(start_us_ - kSeekPrerollUs, 0))) {
    decoder_.Flush();
    next_us_ = start_us_;
  }
}

AudioPipeline::PumpResult AudioPipeline::Pump(AudioConsumer* consumer, std::chrono::milliseconds budget) {
  const auto deadline = std::chrono::steady_clock::now() + budget;
  while (!done_) {
    if (!Step(consumer)) break;
    // With a budget of 0 each call does one Step, so callers can slice the work as finely as they
    // like.
    if (std::chrono::steady_clock::now() >= deadline) return done_ ? PumpResult::kDone : PumpResult::kMore;
  }
  // kFailed only when a stage left a non-ok status; a consumer's refusal still gives kDone.
  done_ = true;
  return status_ == DecodeStatus::kOk ? PumpResult::kDone : PumpResult::kFailed;
}

bool AudioPipeline::Step(AudioConsumer* consumer) {
  bool got = false, drained = false;
  status_ = decoder_.Receive(frame_, &got, &drained);
  if (status_ != DecodeStatus::kOk) return false;
  if (got) {
    bool more = HandleFrame(consumer);
    av_frame_unref(frame_);
    return more || Finish(consumer);
  }
  if (drained) {
    reached_end_ = true;
    return Finish(consumer);
  }
  bool eof = false;
  status_ = source_.ReadPacket(packet_, &eof);
  if (status_ != DecodeStatus::kOk) return false;
  if (eof) {
    eof_sent_ = true;
    status_ = decoder_.Send(nullptr);
  } else {
    status_ = decoder_.Send(packet_);
    av_packet_unref(packet_);
  }
  return status_ == DecodeStatus::kOk;
}

// Cuts the frame to the window and delivers it; false when the window is
// done or the consumer declined.
bool AudioPipeline::HandleFrame(AudioConsumer* consumer) {
  const int rate = frame_->sample_rate;
  const int n = frame_->nb_samples;
  if (rate <= 0 || n <= 0) return true;
  const AVStream* stream = source_.audio_stream();
  std::int64_t begin = next_us_;
  if (frame_->best_effort_timestamp != AV_NOPTS_VALUE)
    begin = av_rescale_q(frame_->best_effort_timestamp, stream->time_base, AVRational{1, AV_TIME_BASE}) -
            source_.origin_us();
  next_us_ = begin + av_rescale(n, kMicro, rate);
  position_us_ = next_us_;

  std::int64_t skip = 0, end = n;
  // Counted at the frame's own rate and rounded: a frame beginning at 1.45 s at 8000 Hz skips 400
  // samples, and a frame wholly before the start skips all n.
  if (begin < start_us_) skip = std::min<std::int64_t>(n, av_rescale_rnd(start_us_ - begin, rate, kMicro, AV_ROUND_NEAR_INF));
  bool last = false;
  if (stop_us_ >= 0 && next_us_ >= stop_us_) {
    // For the window 0 to 125 µs at 8000 Hz, end is 1, so one sample goes out. A frame starting
    // past the stop gives 0 and only ends the delivery.
    end = std::max<std::int64_t>(0, av_rescale_rnd(stop_us_ - begin, rate, kMicro, AV_ROUND_NEAR_INF));
    last = true;
  }
  if (end > skip) {
    pcm_.clear();
    status_ = converter_->Convert(frame_, static_cast<int>(skip), static_cast<int>(end - skip), &pcm_);
    if (status_ != DecodeStatus::kOk || !Deliver(consumer)) return false;
  }
  return !last;
}

bool AudioPipeline::Deliver(AudioConsumer* consumer) {
  const std::size_t frames = pcm_.size() / static_cast<std::size_t>(converter_->format().channels);
  if (frames == 0) return true;
  delivered_ += static_cast<std::int64_t>(frames);
  if (!consumer->Consume(pcm_.data(), frames)) declined_ = true;
  return !declined_;
}

// The delivery is over: what the converter holds back still belongs to it.
bool AudioPipeline::Finish(AudioConsumer* consumer) {
  // done_ makes the drain happen once; after a failure or a refusal nothing more is delivered.
  if (status_ == DecodeStatus::kOk && !done_ && !declined_) {
    done_ = true;
    pcm_.clear();
    status_ = converter_->Drain(&pcm_);
    if (status_ == DecodeStatus::kOk) Deliver(consumer);
  }
  return false;
}

DecodeStatus DecodeAudio(const std::string& path, const DecodeOptions& options, std::int64_t start_us,
                         std::int64_t max_duration_us, AudioConsumer* consumer) {
  AudioPipeline pipeline;
  DecodeStatus s = pipeline.Open(path, options);
  if (s != DecodeStatus::kOk) return s;
  pipeline.SetWindow(start_us, max_duration_us < 0 ? -1 : start_us + max_duration_us);
  while (pipeline.Pump(consumer, std::chrono::milliseconds(1000)) == AudioPipeline::PumpResult::kMore) {
  }
  return pipeline.status();
}

}  // namespace zv
