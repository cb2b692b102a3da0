/*
 * Hands each block of decoded 16-bit PCM to the installed callback, either as a sample pointer or
 * as a byte buffer with its length. Each block is stamped with the seconds of audio delivered
 * before it. The buffer form needs SetBufferSamples(true) before SetCallback.
 */
#include "extract_tool/sample_grabber.h"

namespace zv {

SampleGrabber::~SampleGrabber() { SetCallback(nullptr, kSampleCallback); }

HRESULT SampleGrabber::SetBufferSamples(bool buffer) {
  buffer_samples_ = buffer;
  return S_OK;
}

HRESULT SampleGrabber::SetCallback(ISampleGrabberCB* callback, long which) {
  if (which != kSampleCallback && which != kBufferCallback) return E_INVALIDARG;
  if (callback && which == kBufferCallback && !buffer_samples_) return E_UNEXPECTED;
  // Adding the new reference before releasing the old one keeps a callback alive when it is
  // installed again over itself.
  if (callback) callback->AddRef();
  ISampleGrabberCB* old = callback_;
  callback_ = callback;
  which_ = which;
  if (old) old->Release();
  return S_OK;
}

bool SampleGrabber::Consume(const std::int16_t* samples, std::size_t frames) {
  // The time counts frames before this block, e.g. 88200 delivered at 44100 Hz gives 2.0 s; a zero
  // rate gives 0.
  const double time = format_.sample_rate > 0 ? static_cast<double>(delivered_) / format_.sample_rate : 0.0;
  delivered_ += static_cast<std::int64_t>(frames);
  if (!callback_) return true;
  if (which_ == kSampleCallback) {
    callback_->SampleCB(time, const_cast<std::int16_t*>(samples));
  } else {
    // For example, 1024 stereo frames give 1024 * 2 * 2 = 4096 bytes.
    const auto bytes = static_cast<long>(frames * format_.channels * sizeof(std::int16_t));
    callback_->BufferCB(time, reinterpret_cast<unsigned char*>(const_cast<std::int16_t*>(samples)), bytes);
  }
  return true;
}

}  // namespace zv
