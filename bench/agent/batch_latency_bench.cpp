// Time from BeginRecognize of 5 songs to UM_BATCH_STARTED at a UI double,
// with the worker already running (the service is up). Prints the median
// and the worst of 20 requests.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <vector>

#include "com/module.h"
#include "common/messages.h"
#include "service/agent/agent_state.h"
#include "service/agent/testing/agent_home.h"
#include "service/agent/zv_rec_agent.h"

namespace {

using Clock = std::chrono::steady_clock;

// UI link that claims a window always exists and records the moment the agent sends
// UM_BATCH_STARTED; main waits on cv for that message.
class TimingUi : public zv::UiLink {
 public:
  bool HasWindow() override { return true; }
  bool FindOrStartWindow() override { return true; }
  void Post(unsigned, std::uint64_t) override {}
  // The time is taken inside Send, so each sample ends when the agent sends the message, not when
  // main wakes up. Every other message is accepted and ignored.
  bool Send(unsigned msg) override {
    if (msg == zv::UM_BATCH_STARTED) {
      std::lock_guard lk(mu);
      started = Clock::now();
      seen = true;
      cv.notify_all();
    }
    return true;
  }
  bool MessageBox(const std::string&, const std::string&, bool) override { return true; }
  std::mutex mu;
  std::condition_variable cv;
  // Guarded by mu. main clears it before each request, so a Send that comes before main starts
  // waiting still counts, and a spurious wakeup is not taken as a start.
  bool seen = false;
  Clock::time_point started;
};

}  // namespace

int main() {
  ::setenv("ZV_ENGINE_DOUBLE_DIR", ZV_ENGINE_DOUBLE_DIR, 1);
  zv::testing::AgentHome home;
  auto ui = std::make_shared<TimingUi>();
  // Installed in the shared AgentState before the agent object is created, so TimingUi is already
  // in place for the first request.
  zv::AgentState::Get().SetUiLink(ui);
  zv::ComPtr<zv::IZvRecAgent> agent;
  zv::CreateZvRecAgent(zv::IID_IZvRecAgent, agent.PutVoid());
  std::filesystem::create_directories(home / "music");
  // Request text: prefix and count, then each path followed by "|", e.g.
  // "ZorvanUI>Recognise>5|<home>/music/0.mp3|...|<home>/music/4.mp3|".
  std::string param = "ZorvanUI>Recognise>5|";
  for (int i = 0; i < 5; ++i) {
    zv::testing::WriteFile(home / ("music/" + std::to_string(i) + ".mp3"), "x");
    param += home / ("music/" + std::to_string(i) + ".mp3") + "|";
  }
  std::vector<double> ms;
  // 21 rounds. Round 0 is a warm-up and is not recorded, which leaves 20 samples.
  for (int round = 0; round < 21; ++round) {
    { std::lock_guard lk(ui->mu); ui->seen = false; }
    auto t0 = Clock::now();
    agent->BeginRecognize(param);
    std::unique_lock lk(ui->mu);
    ui->cv.wait(lk, [&] { return ui->seen; });
    if (round > 0) ms.push_back(std::chrono::duration<double, std::milli>(ui->started - t0).count());
    // The lock is released before polling. The next round starts only when ModuleLockCount has
    // fallen to zero, so no request overlaps the previous batch.
    lk.unlock();
    while (zv::ModuleLockCount() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::sort(ms.begin(), ms.end());
  // With 20 sorted samples, ms[10] is the upper of the two middle values, and back() is the
  // slowest.
  std::printf("BeginRecognize(5 songs) -> UM_BATCH_STARTED: median %.2f ms, worst %.2f ms (target < 100 ms)\n",
              ms[ms.size() / 2], ms.back());
  return 0;
}
