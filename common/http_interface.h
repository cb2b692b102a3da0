// The interface of the HTTP component's objects (class CHttpHandle, served
// by the UrlCourier program). Method order is the slot order that the proxy
// and the stub follow. Texts are UTF-8; buffers handed out through `**`
// parameters are allocated with CoTaskMemAlloc and freed by the caller.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "com/unknown.h"

namespace zv {

class IHttpHandle : public IUnknown {
 public:
  // Stores the proxy for every later request of this object: type 1 the
  // environment's proxy settings, 2 a named HTTP proxy, 3 a named SOCKS
  // proxy, anything else a direct connection. Contacts nothing; S_OK.
  virtual HRESULT SetProxy(std::int16_t iProxyType, std::string_view strProxy, std::int16_t iPort,
                           std::string_view strUserName, std::string_view strPassword) = 0;
  // Drops whatever connection the object still holds; S_OK.
  virtual HRESULT Disconnect() = 0;
  // Races the candidates (empty entries are skipped; at most 64) and gives
  // the first that answers a GET with status 200. E_FAIL when none does.
  virtual HRESULT SetCandidateURLs(const std::vector<std::string>& strServers,
                                   std::string* strFastestSever) = 0;
  // One GET (iMethod other than 1) or POST (iMethod 1, body strPostArguments)
  // with a time-out in milliseconds (-1: no limit). S_OK only for a whole
  // response with status 200: the raw header lines (CR LF ended) and the body
  // are then handed out. E_FAIL otherwise, with both lengths 0; iReturnCode
  // is the status received, 0 when none was.
  virtual HRESULT UrlCourier(std::string_view strSrcURL, std::int16_t iMethod, std::int32_t lTimeOut,
                             std::string_view strPostArguments, unsigned char** strHeader,
                             std::int32_t* lHeaderLength, std::int16_t* iReturnCode,
                             unsigned char** btContent, std::int32_t* lContentLength) = 0;
  // Received / declared length of the current or last download; -1.0 when
  // the length is not declared. May run while DownloadFile runs.
  virtual HRESULT GetCurrentDownloadStatus(double* dDownloadRatio) = 0;
  // Downloads into strDesFile, resuming a partial file. S_OK when the file
  // is complete; a failed download leaves the partial file for the next try.
  virtual HRESULT DownloadFile(std::string_view strSrcURL, std::string_view strDesFile) = 0;
};

}  // namespace zv
