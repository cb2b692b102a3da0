/*
 * Wraps one FFmpeg codec context in the send/receive model. Codes meaning no frame now, damaged
 * data or end reached become kOk plus flags, and every other error becomes a failure status.
 */
#include "extract_tool/decode/audio_decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace zv {

AudioDecoder::~AudioDecoder() { avcodec_free_context(&ctx_); }

DecodeStatus AudioDecoder::Open(const AVStream* stream) {
  // Any earlier context is freed first, so Open can be called again on the same decoder.
  avcodec_free_context(&ctx_);
  const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
  if (!codec) return DecodeStatus::kNoDecoder;
  ctx_ = avcodec_alloc_context3(codec);
  if (!ctx_ || avcodec_parameters_to_context(ctx_, stream->codecpar) < 0) return DecodeStatus::kNoDecoder;
  // Lets the decoder's frame time stamps come out in the stream's time base, which the pipeline
  // rescales to microseconds.
  ctx_->pkt_timebase = stream->time_base;
  if (avcodec_open2(ctx_, codec, nullptr) < 0) return DecodeStatus::kNoDecoder;
  return DecodeStatus::kOk;
}

DecodeStatus AudioDecoder::Send(const AVPacket* packet) {
  if (!ctx_) return DecodeStatus::kDecodeFailed;
  int err = avcodec_send_packet(ctx_, packet);
  if (err >= 0 || err == AVERROR_INVALIDDATA || err == AVERROR_EOF) return DecodeStatus::kOk;
  return DecodeStatus::kDecodeFailed;
}

DecodeStatus AudioDecoder::Receive(AVFrame* frame, bool* got, bool* drained) {
  *got = false;
  *drained = false;
  if (!ctx_) return DecodeStatus::kDecodeFailed;
  int err = avcodec_receive_frame(ctx_, frame);
  if (err >= 0) {
    *got = true;
    return DecodeStatus::kOk;
  }
  if (err == AVERROR(EAGAIN)) return DecodeStatus::kOk;
  if (err == AVERROR_EOF) {
    *drained = true;
    return DecodeStatus::kOk;
  }
  // A damaged frame is passed over: kOk with neither flag set, so the caller reads on.
  return err == AVERROR_INVALIDDATA ? DecodeStatus::kOk : DecodeStatus::kDecodeFailed;
}

void AudioDecoder::Flush() {
  if (ctx_) avcodec_flush_buffers(ctx_);
}

}  // namespace zv
