/*
 * The sample grabber's callback: BufferCB hands each buffer to the owned writer, the writer's
 * first failure goes through m_pStatus, and the last Release ends and deletes the writer and then
 * the callback itself.
 */
#include "extract_tool/grabber_callback.h"

#include "com/query_interface.h"

namespace zv {

GrabberCallback::GrabberCallback(CMp3Writer* writer, int* status) : m_pWriter(writer), m_pStatus(status) {}

HRESULT GrabberCallback::QueryInterface(const IID& iid, void** ppv) {
  return QueryInterfaceFrom(iid, ppv, {{IID_ISampleGrabberCB, this}});
}

std::uint32_t GrabberCallback::AddRef() { return static_cast<std::uint32_t>(++m_cRef); }

std::uint32_t GrabberCallback::Release() {
  // The count is read into n before delete this, since no member may be touched afterwards.
  const long n = --m_cRef;
  if (n == 0) {
    const int result = m_pWriter->End();
    // An End failure is recorded only when no Write failed before, so the first error stays.
    if (result != WRITER_S_OK && !m_bFailed) Fail(result);
    delete m_pWriter;
    delete this;
  }
  return static_cast<std::uint32_t>(n);
}

HRESULT GrabberCallback::SampleCB(double SampleTime, void*) {
  m_dLastSampleTime = SampleTime;
  return S_OK;
}

HRESULT GrabberCallback::BufferCB(double SampleTime, unsigned char* pBuffer, long BufferLen) {
  m_dLastSampleTime = SampleTime;
  if (m_bFailed || BufferLen <= 0) return S_OK;
  const int result = m_pWriter->Write(pBuffer, static_cast<unsigned int>(BufferLen), static_cast<std::int64_t>(SampleTime));
  if (result != WRITER_S_OK) Fail(result);
  return S_OK;
}

void GrabberCallback::Fail(int result) {
  m_bFailed = true;
  // The status changes only while it still holds WRITER_S_OK.
  if (m_pStatus && *m_pStatus == WRITER_S_OK) *m_pStatus = result;
}

}  // namespace zv
