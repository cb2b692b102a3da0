/*
 * Wraps a component object that does HTTP work through IHttpHandle. Init registers the transport
 * interfaces and the local-server activator once per process, creates the object and reads the
 * PROXY section of an ini file. Each Request applies the proxy settings to the handle, frees the
 * previous response, then keeps the header and body buffers the component allocates until the next
 * Request, FreeResponse or Uninit. Content and Header lend those buffers out. FastestServer
 * forwards a candidate list to the handle. Failures are written to a shared log channel.
 */
#include "service/http_client/url_courier.h"

#include <cstdlib>
#include <mutex>

#include "com/activation.h"
#include "com/task_mem.h"
#include "ipc/client.h"
#include "ipc/http_proxy_stub.h"
#include "platform/log.h"
#include "platform/profile.h"

namespace zv {
namespace {

// A function-local static, so the channel is built on first use and not during static
// initialisation.
LogChannel& CourierLog() {
  static LogChannel channel("log_http_inner.txt");
  return channel;
}

// std::call_once runs the registration exactly once per process, even when couriers on several
// threads call Init at the same time.
void EnsureTransport() {
  static std::once_flag once;
  std::call_once(once, [] {
    ipc::RegisterHttpInterfaces();
    ipc::InstallLocalServerActivator();
  });
}

}  // namespace

bool CUrlCourier::Init(const char* conf_path) {
  EnsureTransport();
  // Set before creation, so a later Uninit resets the object whether or not creation succeeded.
  initialised_ = true;
  // Both contexts: no process registers the class in-process except tests,
  // so this is the local server everywhere else.
  if (FAILED(CoCreateInstance(CLSID_CHttpHandle, CLSCTX_ALL, IID_IHttpHandle, handle_.PutVoid()))) {
    CourierLog().Log(kLogError, "CUrlCourier:Init Failed!");
    return false;
  }
  // With a null path the defaults stay in place: con_type_ "0" and empty server, port and
  // credentials, so ApplyProxy picks a direct connection.
  if (!conf_path) return true;
  con_type_ = GetProfileString(conf_path, "PROXY", "ConType", "0", 32);
  proxy_server_ = GetProfileString(conf_path, "PROXY", "ProxyServer", "", 128);
  proxy_port_ = GetProfileString(conf_path, "PROXY", "ProxyPort", "", 32);
  user_name_ = GetProfileString(conf_path, "PROXY", "UserName", "", 128);
  password_ = GetProfileString(conf_path, "PROXY", "Password", "", 128);
  return true;
}

bool CUrlCourier::ApplyProxy() {
  // atoi reads only leading digits and gives 0 when there are none. So "2x" selects type 2, and an
  // empty ProxyPort becomes port 0.
  const int type = std::atoi(con_type_.c_str());
  const auto port = static_cast<std::int16_t>(std::atoi(proxy_port_.c_str()));
  HRESULT hr;
  // Type 1 passes no server or credentials and port 80. Types 2 and 3 pass the configured values.
  // Every other value, for example 0 or 7, sends SetProxy(0, "", 80, "", "").
  switch (type) {
    case 1:
      hr = handle_->SetProxy(1, "", 80, "", "");
      if (FAILED(hr)) CourierLog().Log(kLogError, "CUrlCourier:Request set proxy ie error!");
      break;
    case 2:
      hr = handle_->SetProxy(2, proxy_server_, port, user_name_, password_);
      if (FAILED(hr)) CourierLog().Log(kLogError, "CUrlCourier:Request set proxy http error!");
      break;
    case 3:
      hr = handle_->SetProxy(3, proxy_server_, port, user_name_, password_);
      if (FAILED(hr)) CourierLog().Log(kLogError, "CUrlCourier:Request set proxy socks error!");
      break;
    default:
      hr = handle_->SetProxy(0, "", 80, "", "");
      if (FAILED(hr)) CourierLog().Log(kLogError, "CUrlCourier:Request set proxy error!");
      break;
  }
  return SUCCEEDED(hr);
}

bool CUrlCourier::Request(std::string_view url, std::int16_t method, std::int32_t timeout_ms,
                          std::string_view post) {
  // handle_ is empty before Init, after a failed Init, and after Uninit. In those cases no proxy
  // call or request reaches the component.
  if (!handle_) return false;
  if (!ApplyProxy()) return false;
  // The old buffers are released first, so the output parameters below cannot overwrite and lose
  // them.
  FreeResponse();
  HRESULT hr = handle_->UrlCourier(url, method, timeout_ms, post, &header_, &header_length_, &return_code_,
                                   &content_, &content_length_);
  if (FAILED(hr)) {
    // The outputs are cleared so Content and Header report nullptr and 0. return_code_ keeps
    // whatever the component wrote, for example 404.
    header_ = content_ = nullptr;
    header_length_ = content_length_ = 0;
    CourierLog().Log(kLogError, "CUrlCourier Request is failed!");
    return false;
  }
  return true;
}

// The returned pointer is only lent: it stays valid until the next Request, Uninit or destruction.
// `length` may be null.
const unsigned char* CUrlCourier::Content(std::int32_t* length) const {
  if (length) *length = content_length_;
  return content_;
}

const unsigned char* CUrlCourier::Header(std::int32_t* length) const {
  if (length) *length = header_length_;
  return header_;
}

std::string CUrlCourier::FastestServer(const std::vector<std::string>& servers) {
  if (!handle_) return {};
  std::string fastest;
  // Only S_OK counts. Any other result, success codes included, gives the empty string.
  if (handle_->SetCandidateURLs(servers, &fastest) != S_OK) return {};
  return fastest;
}

// CoTaskMemFree accepts null, so this is harmless when no response is held.
void CUrlCourier::FreeResponse() {
  CoTaskMemFree(header_);
  CoTaskMemFree(content_);
  header_ = content_ = nullptr;
  header_length_ = content_length_ = 0;
}

void CUrlCourier::Uninit() {
  // This guard makes a second Uninit, including the one the destructor makes, do nothing.
  if (!initialised_) return;
  FreeResponse();
  handle_.Reset();
  initialised_ = false;
}

}  // namespace zv
