// The sample grabber: the stage that stands where an audio renderer would
// be and hands every buffer of PCM to an ISampleGrabberCB callback instead.
#pragma once

#include <cstdint>

#include "com/unknown.h"
#include "extract_tool/decode/audio_consumer.h"

namespace zv {

// Receives the grabbed audio. Times are in seconds from the start of the
// delivery.
class ISampleGrabberCB : public IUnknown {
 public:
  virtual HRESULT SampleCB(double SampleTime, void* pSample) = 0;
  virtual HRESULT BufferCB(double SampleTime, unsigned char* pBuffer, long BufferLen) = 0;
};

inline constexpr IID IID_ISampleGrabberCB{0x0579154A, 0x2B53, 0x4994, {0xB0, 0xD0, 0xE7, 0x73, 0x14, 0x8E, 0xFF, 0x85}};

class SampleGrabber : public AudioConsumer {
 public:
  static constexpr long kSampleCallback = 0;
  static constexpr long kBufferCallback = 1;

  explicit SampleGrabber(PcmFormat format) : format_(format) {}
  ~SampleGrabber() override;
  SampleGrabber(const SampleGrabber&) = delete;
  SampleGrabber& operator=(const SampleGrabber&) = delete;

  const PcmFormat& format() const { return format_; }
  // Whether the grabber keeps buffers for the buffer callback; it must be on
  // for kBufferCallback.
  HRESULT SetBufferSamples(bool buffer);
  // Installs `callback` (adding a reference) for the given method, after
  // releasing the one installed before; null only releases.
  HRESULT SetCallback(ISampleGrabberCB* callback, long which);

  bool Consume(const std::int16_t* samples, std::size_t frames) override;

 private:
  PcmFormat format_;
  bool buffer_samples_ = false;
  ISampleGrabberCB* callback_ = nullptr;
  long which_ = kSampleCallback;
  std::int64_t delivered_ = 0;
};

}  // namespace zv
