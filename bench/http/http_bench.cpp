// Side-by-side figures of the HTTP component, run under scripts/with-bus:
//  1. DownloadFile of a 200 MB file from a loopback server through the bus,
//     against `curl -o` of the same file; prints the ratio (target <= 1.1).
//  2. The fastest-server race with one server answering after 2 s and one at
//     once, against a plain GET of the fast one; prints the difference
//     (target <= 50 ms).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "com/activation.h"
#include "common/http_interface.h"
#include "ipc/client.h"
#include "ipc/http_proxy_stub.h"
#include "platform/process.h"
#include "service/http_client/url_courier.h"
#include "tests/integration/http/loopback_server.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Runs f `runs` times and returns the fastest time in seconds. The first run where f returns false
// ends the loop with -1, and earlier times are discarded.
template <class F>
double Best(int runs, F f) {
  double best = 1e9;
  for (int i = 0; i < runs; ++i) {
    auto t = Clock::now();
    if (!f()) return -1;
    best = std::min(best, Seconds(Clock::now() - t));
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace zv;
  const char* services = std::getenv("ZV_DBUS_SERVICES");
  // Sibling "bin" folder of the executable's folder, after resolving symlinks: for example,
  // /x/build/bench/http_bench gives /x/build/bin.
  std::string bin = std::filesystem::canonical(argv[0]).parent_path().parent_path() / "bin";
  if (!services) {
    std::fprintf(stderr, "run under scripts/with-bus\n");
    return 2;
  }
  // Writes a D-Bus activation file, so the bus starts UrlCourier with -Embedding the first time
  // its name is requested.
  std::ofstream(std::string(services) + "/org.zorvan.UrlCourier.service")
      << "[D-BUS Service]\nName=org.zorvan.UrlCourier\nExec=" << bin << "/UrlCourier -Embedding\n";
  ipc::RegisterHttpInterfaces();
  // Both calls must come before CoCreateInstance with CLSCTX_LOCAL_SERVER. Without an activator
  // that call returns REGDB_E_CLASSNOTREG.
  ipc::InstallLocalServerActivator();
  // Download size in bytes, from argv[1] or 200 000 000 by default.
  std::uint64_t size = argc > 1 ? std::stoull(argv[1]) : 200'000'000ull;
  int runs = 3;

  testing::LoopbackServer server;
  std::string url = server.Url("/file/" + std::to_string(size));
  std::string dir = std::filesystem::temp_directory_path() / "zv-http-bench";
  std::filesystem::create_directories(dir);
  std::string ours = dir + "/ours.bin", peer = dir + "/curl.bin";

  ComPtr<IHttpHandle> h;
  if (FAILED(CoCreateInstance(CLSID_CHttpHandle, CLSCTX_LOCAL_SERVER, IID_IHttpHandle, h.PutVoid()))) return 3;
  // Each run deletes the old output first, and a run counts only when curl exits normally with
  // code 0.
  double curl_s = Best(runs, [&] {
    std::filesystem::remove(peer);
    ProcessOptions o;
    o.argv = {"curl", "-s", "-o", peer, url};
    auto p = Process::Start(o);
    return p && p->Wait(std::chrono::milliseconds(-1)) == WaitResult::kExited && p->ExitCode() == 0;
  });
  double ours_s = Best(runs, [&] {
    std::filesystem::remove(ours);
    return h->DownloadFile(url, ours) == S_OK;
  });
  // A ratio above 1 means DownloadFile was slower than curl.
  std::printf("download %llu bytes: curl -o %.3f s, UrlCourier DownloadFile %.3f s, ratio %.2f (target <= 1.10)\n",
              static_cast<unsigned long long>(size), curl_s, ours_s, ours_s / curl_s);

  testing::LoopbackServer slow;
  slow.SetDelay(std::chrono::milliseconds(2000));
  CUrlCourier courier;
  if (!courier.Init(nullptr)) return 4;
  // A direct GET of the fast server. race - plain is what the race adds over asking the fast
  // server alone.
  double plain = Best(runs, [&] { return courier.Request(server.Url("/ok"), 0, 10000, ""); });
  std::string winner;
  double race = Best(runs, [&] {
    winner = courier.FastestServer({slow.Url("/ok"), server.Url("/ok")});
    // A run counts only if the immediate server wins. Any other winner makes Best return -1.
    return winner == server.Url("/ok");
  });
  std::printf("race (2 s server, immediate server): GET of the fast server %.1f ms, race %.1f ms, "
              "difference %.1f ms (target <= 50 ms)\n",
              plain * 1000, race * 1000, (race - plain) * 1000);
  std::filesystem::remove_all(dir);
  return 0;
}
