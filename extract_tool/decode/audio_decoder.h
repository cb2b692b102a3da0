// The decoding stage: compressed packets of one audio stream in, decoded
// frames out (in whatever sample format the codec produces).
#pragma once

#include "extract_tool/decode/decode_status.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct AVStream;

namespace zv {

class AudioDecoder {
 public:
  AudioDecoder() = default;
  ~AudioDecoder();
  AudioDecoder(const AudioDecoder&) = delete;
  AudioDecoder& operator=(const AudioDecoder&) = delete;

  DecodeStatus Open(const AVStream* stream);

  // Hands a packet to the decoder; null marks the end of the stream. A
  // damaged packet is skipped, as players do.
  DecodeStatus Send(const AVPacket* packet);
  // The next decoded frame: `*got` false when the decoder needs more input,
  // `*drained` when it has given everything after the end was sent.
  DecodeStatus Receive(AVFrame* frame, bool* got, bool* drained);
  // Forgets buffered data, after a seek.
  void Flush();

 private:
  AVCodecContext* ctx_ = nullptr;
};

}  // namespace zv
