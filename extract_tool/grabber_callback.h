// GrabberCallback: the callback of the sample grabber that feeds the grabbed
// PCM to the CMp3Writer it owns. Its last Release ends the writer, which
// finishes the MP3 file, and destroys both.
#pragma once

#include <atomic>

#include "extract_tool/sample_grabber.h"
#include "writers/mp3_writer.h"

namespace zv {

class GrabberCallback : public ISampleGrabberCB {
 public:
  // Takes over a started `writer`. `status` (may be null) receives the
  // writer's first failure, of Write or of the final End, and must outlive
  // the callback. The count of references starts at 0.
  GrabberCallback(CMp3Writer* writer, int* status);

  // Answers only IID_ISampleGrabberCB.
  HRESULT QueryInterface(const IID& iid, void** ppv) override;
  std::uint32_t AddRef() override;
  std::uint32_t Release() override;

  HRESULT SampleCB(double SampleTime, void* pSample) override;
  // Passes the buffer to the writer; after a failure of the writer nothing
  // more is written to it. Always S_OK: the failure is kept in `status`.
  HRESULT BufferCB(double SampleTime, unsigned char* pBuffer, long BufferLen) override;

  double last_sample_time() const { return m_dLastSampleTime; }

 private:
  ~GrabberCallback() override = default;
  void Fail(int result);

  std::atomic<long> m_cRef{0};
  double m_dLastSampleTime = 0;
  CMp3Writer* m_pWriter;
  int* m_pStatus;
  bool m_bFailed = false;
};

}  // namespace zv
