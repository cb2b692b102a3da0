// CUrlCourier: the client side of the HTTP component. One object per use:
// Init binds a component object and reads the proxy settings of conf.ini,
// Request or FastestServer does the work, Uninit (or the destructor)
// releases everything. An object belongs to one thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "com/unknown.h"
#include "common/http_interface.h"

namespace zv {

class CUrlCourier {
 public:
  CUrlCourier() = default;
  ~CUrlCourier() { Uninit(); }
  CUrlCourier(const CUrlCourier&) = delete;
  CUrlCourier& operator=(const CUrlCourier&) = delete;

  // Creates the component object and, when `conf_path` is not null, reads
  // section PROXY of that file. False when the component cannot be created.
  bool Init(const char* conf_path);
  // Applies the proxy by ConType, then one GET (method 0) or POST (method 1).
  // False on any failure; the response is then empty.
  bool Request(std::string_view url, std::int16_t method, std::int32_t timeout_ms, std::string_view post);
  // The body of the last successful request (not NUL-terminated), nullptr
  // and 0 after a failure.
  const unsigned char* Content(std::int32_t* length) const;
  const unsigned char* Header(std::int32_t* length) const;
  std::int16_t ReturnCode() const { return return_code_; }
  // The fastest of `servers`, or the empty text when none answered.
  std::string FastestServer(const std::vector<std::string>& servers);
  // Frees the response and releases the component. Safe to call twice.
  void Uninit();

 private:
  void FreeResponse();
  bool ApplyProxy();

  unsigned char* header_ = nullptr;
  std::int32_t header_length_ = 0;
  unsigned char* content_ = nullptr;
  std::int32_t content_length_ = 0;
  std::int16_t return_code_ = 0;
  ComPtr<IHttpHandle> handle_;
  std::string con_type_ = "0";
  std::string proxy_server_;
  std::string proxy_port_;
  std::string user_name_;
  std::string password_;
  bool initialised_ = false;
};

}  // namespace zv
