// Results of the decoding stages.
#pragma once

namespace zv {

enum class DecodeStatus {
  kOk,
  kOpenFailed,       // missing, unreadable or not a media file
  kNoAudio,          // the file has no audio stream
  kNoDecoder,        // the audio stream's codec cannot be decoded here
  kConverterFailed,  // the sample conversion could not be set up or failed
  kReadFailed,       // the file broke off or could not be read further
  kDecodeFailed,     // the decoder failed on the stream
};

const char* DecodeStatusText(DecodeStatus s);

}  // namespace zv
