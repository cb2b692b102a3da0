// CHttpHandle: the component's object, one HttpEngine per object.
#pragma once

#include "com/unknown.h"
#include "common/http_interface.h"
#include "http_component/http_engine.h"

namespace zv::http {

// Each instance owns its own HttpEngine, so proxy settings, the candidate list, the last status
// and the download counters belong to one object and are never shared with another.
class CHttpHandle : public IHttpHandle, public RefCounted {
 public:
  CHttpHandle() = default;

  // Answers IUnknown and IHttpHandle, both with the same IHttpHandle pointer.
  HRESULT QueryInterface(const IID& iid, void** ppv) override;
  std::uint32_t AddRef() override { return AddRefImpl(); }
  std::uint32_t Release() override { return ReleaseImpl(); }

  HRESULT SetProxy(std::int16_t iProxyType, std::string_view strProxy, std::int16_t iPort,
                   std::string_view strUserName, std::string_view strPassword) override;
  HRESULT Disconnect() override;
  HRESULT SetCandidateURLs(const std::vector<std::string>& strServers, std::string* strFastestSever) override;
  HRESULT UrlCourier(std::string_view strSrcURL, std::int16_t iMethod, std::int32_t lTimeOut,
                     std::string_view strPostArguments, unsigned char** strHeader, std::int32_t* lHeaderLength,
                     std::int16_t* iReturnCode, unsigned char** btContent, std::int32_t* lContentLength) override;
  HRESULT GetCurrentDownloadStatus(double* dDownloadRatio) override;
  HRESULT DownloadFile(std::string_view strSrcURL, std::string_view strDesFile) override;

  // Makes a new object and gives its interface `iid` (class factory entry).
  static HRESULT Create(const IID& iid, void** ppv);

 private:
  // Not copyable. It lives exactly as long as the object, so nothing outlives the last Release.
  HttpEngine engine_;
};

}  // namespace zv::http
