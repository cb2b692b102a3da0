/*
 * Maps each decoding status to a short English message.
 */
#include "extract_tool/decode/decode_status.h"

namespace zv {

const char* DecodeStatusText(DecodeStatus s) {
  switch (s) {
    case DecodeStatus::kOk: return "ok";
    case DecodeStatus::kOpenFailed: return "the file cannot be opened as media";
    case DecodeStatus::kNoAudio: return "the file has no audio stream";
    case DecodeStatus::kNoDecoder: return "no decoder for the audio stream";
    case DecodeStatus::kConverterFailed: return "the samples cannot be converted";
    case DecodeStatus::kReadFailed: return "reading the file failed";
    case DecodeStatus::kDecodeFailed: return "decoding the audio failed";
  }
  // Each enumerator returns inside the switch; this line answers values outside the enumeration,
  // such as one made by a cast.
  return "unknown";
}

}  // namespace zv
