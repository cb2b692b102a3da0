/*
 * Starts real proxy programs for the HTTP tests and removes them again. Each factory picks a port
 * that nothing listens on, builds the proxy's config text and hands it to Launch. Launch writes
 * the text into a per-port temp directory and starts the program with that file as its last
 * argument. A failed start makes the factory return null. WaitReady polls through the proxy until
 * a request succeeds, since the program may still be starting up. The destructor stops the process
 * and then deletes the directory.
 */
#include "tests/integration/http/proxy_peers.h"

#include <filesystem>
#include <fstream>
#include <thread>

#include "http_component/http_engine.h"
#include "tests/integration/http/loopback_server.h"

namespace zv::testing {

std::unique_ptr<ProxyPeer> ProxyPeer::Tinyproxy(const std::string& user, const std::string& password) {
  std::unique_ptr<ProxyPeer> p(new ProxyPeer);
  p->port_ = FreeLoopbackPort();
  p->user_ = user;
  p->password_ = password;
  std::string conf = "Port " + std::to_string(p->port_) +
                     "\nListen 127.0.0.1\nTimeout 60\nMaxClients 20\nAllow 127.0.0.1\nLogLevel Error\n";
  if (!user.empty()) conf += "BasicAuth " + user + " " + password + "\n";
  if (!p->Launch(conf, {"tinyproxy", "-d", "-c"})) return nullptr;
  return p;
}

std::unique_ptr<ProxyPeer> ProxyPeer::Dante() {
  std::unique_ptr<ProxyPeer> p(new ProxyPeer);
  p->port_ = FreeLoopbackPort();
  std::string dir = std::filesystem::temp_directory_path() / ("zv-dante-" + std::to_string(p->port_));
  std::string conf = "logoutput: " + dir + "/danted.log\ninternal: 127.0.0.1 port = " + std::to_string(p->port_) +
                     "\nexternal: 127.0.0.1\nclientmethod: none\nsocksmethod: none\n"
                     "client pass { from: 127.0.0.0/8 to: 0.0.0.0/0 }\n"
                     "socks pass { from: 127.0.0.0/8 to: 127.0.0.0/8 }\n";
  if (!p->Launch(conf, {"danted", "-f"})) return nullptr;
  return p;
}

// The directory prefix is chosen by argv[0], so only "danted" gets the dante directory. The config
// path is pushed last, giving "tinyproxy -d -c <conf>" and "danted -f <conf>". The file is flushed
// and closed before the process starts, because the temporary ofstream dies at the end of its
// statement.
bool ProxyPeer::Launch(const std::string& config_text, std::vector<std::string> argv) {
  dir_ = std::filesystem::temp_directory_path() / (argv[0] == "danted" ? "zv-dante-" : "zv-tinyproxy-");
  dir_ += std::to_string(port_);
  std::filesystem::create_directories(dir_);
  std::string conf = dir_ + "/proxy.conf";
  std::ofstream(conf) << config_text;
  ProcessOptions o;
  o.argv = std::move(argv);
  o.argv.push_back(conf);
  o.quiet = true;
  process_ = Process::Start(o);
  return process_ != nullptr;
}

// The process is stopped and waited for, up to 5 s, before its directory is removed. This means
// the config and log files are deleted only after the proxy has finished with them.
ProxyPeer::~ProxyPeer() {
  if (process_) {
    process_->Terminate(1);
    process_->Wait(std::chrono::milliseconds(5000));
  }
  if (!dir_.empty()) std::filesystem::remove_all(dir_);
}

// Makes up to 100 attempts, 100 ms apart, each a fresh request through the proxy with this peer's
// port and credentials. It returns true on the first one that succeeds.
bool ProxyPeer::WaitReady(int type, const std::string& url) {
  http::HttpEngine engine;
  engine.SetProxy(http::MakeProxySettings(type, "127.0.0.1", port_, user_, password_));
  for (int i = 0; i < 100; ++i) {
    http::Response r;
    if (engine.Request(url, 0, 2000, "", &r)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

}  // namespace zv::testing
