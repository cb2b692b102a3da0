// tinyproxy (HTTP proxy) and danted (SOCKS proxy) started on free loopback
// ports with generated configuration files, stopped when destroyed.
#pragma once

#include <memory>
#include <string>

#include "platform/process.h"

namespace zv::testing {

class ProxyPeer {
 public:
  // An HTTP proxy; with a user name, requests need Basic credentials.
  static std::unique_ptr<ProxyPeer> Tinyproxy(const std::string& user = "", const std::string& password = "");
  // A SOCKS 4/5 proxy without authentication.
  static std::unique_ptr<ProxyPeer> Dante();
  ~ProxyPeer();

  int port() const { return port_; }
  // True once a request for `url` through the proxy succeeds (within 10 s).
  bool WaitReady(int type, const std::string& url);

 private:
  ProxyPeer() = default;
  bool Launch(const std::string& config_text, std::vector<std::string> argv_before_config);

  std::string dir_;
  int port_ = 0;
  std::string user_, password_;
  std::unique_ptr<Process> process_;
};

}  // namespace zv::testing
