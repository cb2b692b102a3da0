/*
 * Puts the IHttpHandle methods of CHttpHandle on top of its one HttpEngine. Each method checks the
 * caller's out-pointers, converts argument types and turns the engine's true/false into
 * S_OK/E_FAIL. UrlCourier hands its results back in buffers from the task allocator, which the
 * caller frees with CoTaskMemFree. Create is the class-factory entry that makes a new object and
 * returns the asked interface.
 */
#include "http_component/http_handle.h"

#include <cstring>

#include "com/query_interface.h"
#include "com/task_mem.h"

namespace zv::http {
namespace {

// Copies `bytes` into a new task-allocator buffer; nullptr when out of memory.
unsigned char* TaskCopy(const void* bytes, std::size_t size) {
  // A zero-size copy still calls the allocator; memcpy is skipped so a null `bytes` from an empty
  // container is never read.
  auto* p = static_cast<unsigned char*>(CoTaskMemAlloc(size));
  if (p && size) std::memcpy(p, bytes, size);
  return p;
}

}  // namespace

HRESULT CHttpHandle::Create(const IID& iid, void** ppv) {
  auto* o = new CHttpHandle;
  HRESULT hr = o->QueryInterface(iid, ppv);
  // Drops the construction reference, so the reference taken by a successful QueryInterface is the
  // one left holding the object.
  o->Release();
  return hr;
}

HRESULT CHttpHandle::QueryInterface(const IID& iid, void** ppv) {
  IHttpHandle* self = this;
  return QueryInterfaceFrom(iid, ppv, {{IID_IUnknown, self}, {IID_IHttpHandle, self}});
}

HRESULT CHttpHandle::SetProxy(std::int16_t iProxyType, std::string_view strProxy, std::int16_t iPort,
                              std::string_view strUserName, std::string_view strPassword) {
  // The port travels as a 16-bit signed value; ports above 32767 are real.
  int port = static_cast<std::uint16_t>(iPort);
  // Example: an iPort of -1 arrives as 65535 and -32768 as 32768. Per the tests, MakeProxySettings
  // turns unknown types into direct and drops a host or password over 255 characters.
  engine_.SetProxy(MakeProxySettings(iProxyType, strProxy, port, strUserName, strPassword));
  return S_OK;
}

HRESULT CHttpHandle::Disconnect() {
  // Transfers are closed when each call ends; nothing stays open between calls.
  return S_OK;
}

// The engine stores the filtered list even when the race fails. E_FAIL covers an empty list, more
// than 64 entries, or no 200 answer within the race limit. `*strFastestSever` is written only on
// success.
HRESULT CHttpHandle::SetCandidateURLs(const std::vector<std::string>& strServers, std::string* strFastestSever) {
  if (!strFastestSever) return E_POINTER;
  std::optional<std::string> fastest = engine_.FastestServer(strServers);
  if (!fastest) return E_FAIL;
  *strFastestSever = std::move(*fastest);
  return S_OK;
}

HRESULT CHttpHandle::UrlCourier(std::string_view strSrcURL, std::int16_t iMethod, std::int32_t lTimeOut,
                                std::string_view strPostArguments, unsigned char** strHeader,
                                std::int32_t* lHeaderLength, std::int16_t* iReturnCode, unsigned char** btContent,
                                std::int32_t* lContentLength) {
  if (!strHeader || !lHeaderLength || !iReturnCode || !btContent || !lContentLength) return E_POINTER;
  *lHeaderLength = 0;
  *lContentLength = 0;
  Response response;
  bool ok = engine_.Request(strSrcURL, iMethod, lTimeOut, strPostArguments, &response);
  *iReturnCode = static_cast<std::int16_t>(engine_.status());
  if (!ok) return E_FAIL;
  // Both buffers are made before either out-pointer is written. If one allocation fails, both are
  // freed and `*strHeader`/`*btContent` stay unset.
  unsigned char* header = TaskCopy(response.header.data(), response.header.size());
  unsigned char* content = TaskCopy(response.content.data(), response.content.size());
  if (!header || !content) {
    CoTaskMemFree(header);
    CoTaskMemFree(content);
    return E_FAIL;
  }
  *strHeader = header;
  *btContent = content;
  *lHeaderLength = static_cast<std::int32_t>(response.header.size());
  *lContentLength = static_cast<std::int32_t>(response.content.size());
  return S_OK;
}

HRESULT CHttpHandle::GetCurrentDownloadStatus(double* dDownloadRatio) {
  if (!dDownloadRatio) return E_POINTER;
  *dDownloadRatio = engine_.DownloadRatio();
  return S_OK;
}

HRESULT CHttpHandle::DownloadFile(std::string_view strSrcURL, std::string_view strDesFile) {
  return engine_.DownloadFile(strSrcURL, strDesFile) ? S_OK : E_FAIL;
}

}  // namespace zv::http
