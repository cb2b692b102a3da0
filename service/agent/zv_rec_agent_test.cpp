// The agent end to end inside one process: requests, queues, the worker,
// the engine double, the database and a UI double that records messages.
#include "service/agent/zv_rec_agent.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <set>
#include <thread>

#include "com/module.h"
#include "com/task_mem.h"
#include "common/messages.h"
#include "platform/profile.h"
#include "platform/text.h"
#include "service/agent/agent_state.h"
#include "service/agent/testing/agent_home.h"
#include "service/db/zv_db_util.h"

namespace zv {
namespace {

using namespace std::chrono_literals;

// One record per message the agent sends or posts to the UI double.
struct Message {
  unsigned msg;
  std::uint64_t wparam;
  std::vector<std::string> batch;  // task file sources at UM_BATCH_STARTED
};

// Always reports a window, so BeginRecognize always notifies; messages and boxes are recorded
// instead of shown.
class FakeUi : public UiLink {
 public:
  bool HasWindow() override { return true; }
  bool FindOrStartWindow() override { return true; }
  void Post(unsigned msg, std::uint64_t wparam) override { Add({msg, wparam, {}}); }
  bool Send(unsigned msg) override {
    Message m{msg, 0, {}};
    // While the batch-start message is handled, the double snapshots the task file as
    // "source:bSuccess" entries, as the real UI reads the batch at this point.
    if (msg == UM_BATCH_STARTED) {
      // The UI reads the batch from the task file while it handles this.
      RecoTagInfo* r = nullptr;
      int n = 0;
      auto agent = ComPtr<IZvRecAgent>();
      // A fresh agent object shares the process-wide state, so it reads the same task file.
      CreateZvRecAgent(IID_IZvRecAgent, agent.PutVoid());
      if (agent->GetRecData(&r, &n) == S_OK)
        for (int i = 0; i < n; ++i) m.batch.push_back(std::string(FieldView(r[i].src)) + ":" + std::to_string(r[i].bSuccess));
      CoTaskMemFree(r);
    }
    Add(m);
    return true;
  }
  // Each box is kept as "caption|text|OK" or "caption|text|OKCANCEL", and the answer comes from
  // `answer_ok`.
  bool MessageBox(const std::string& text, const std::string& caption, bool ok_cancel) override {
    std::lock_guard lk(mu_);
    boxes.push_back(caption + "|" + text + (ok_cancel ? "|OKCANCEL" : "|OK"));
    return answer_ok;
  }
  std::vector<Message> Messages() {
    std::lock_guard lk(mu_);
    return messages_;
  }
  std::vector<std::string> boxes;
  bool answer_ok = true;

 private:
  void Add(Message m) {
    std::lock_guard lk(mu_);
    messages_.push_back(std::move(m));
  }
  std::mutex mu_;
  std::vector<Message> messages_;
};

class AgentTest : public ::testing::Test {
 protected:
  // The double is installed into the process-wide state before any agent call can reach the UI.
  void SetUp() override {
    ui_ = std::make_shared<FakeUi>();
    AgentState::Get().SetUiLink(ui_);
    ASSERT_EQ(CreateZvRecAgent(IID_IZvRecAgent, agent_.PutVoid()), S_OK);
    db_ = ComPtr<IZvDBUtil>::Attach(new ZvDBUtil());
    ASSERT_EQ(db_->Init(), S_OK);
  }
  // Resetting the mode before waiting keeps later engine runs from hanging or leaving files
  // unchanged, so the next test starts idle.
  void TearDown() override {
    home_.SetMode("answer");
    WaitIdle();
  }
  // Task references are given back once every queued task has been handled.
  void WaitIdle() {
    // The module lock count drops to zero only when every task reference has been given back;
    // after 30 s the test fails.
    auto deadline = std::chrono::steady_clock::now() + 30s;
    while (ModuleLockCount() > 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
    ASSERT_EQ(ModuleLockCount(), 0);
  }
  // Waits until the engine has been started `n` times in this test.
  void WaitEngineRuns(int n) {
    // The engine double appends one line per run to its log, so lines are counted.
    auto deadline = std::chrono::steady_clock::now() + 30s;
    auto runs = [&] {
      int r = 0;
      for (char c : home_.EngineLog()) r += c == '\n';
      return r;
    };
    while (runs() < n && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
    ASSERT_GE(runs(), n);
  }
  // Creates a one-byte file under the home's music/ directory, with its parent directories, and
  // returns its full path.
  std::string Song(const std::string& rel) {
    std::string p = home_ / ("music/" + rel);
    std::filesystem::create_directories(std::filesystem::path(p).parent_path());
    testing::WriteFile(p, "x");
    return p;
  }
  // Builds "<source>>Recognise><count>|item|…|". For example, ("ZorvanUI", {"/x"}) gives
  // "ZorvanUI>Recognise>1|/x|".
  std::string Request(const std::string& source, const std::vector<std::string>& items) {
    std::string p = source + ">Recognise>" + std::to_string(items.size()) + "|";
    for (const auto& i : items) p += i + "|";
    return p;
  }
  // -1 when the database holds no row for the path.
  int Status(const std::string& path) {
    MusicInfo info{};
    return db_->GetSongInfo(path, &info) == S_OK ? info.status : -1;
  }
  std::vector<unsigned> Kinds() {
    std::vector<unsigned> k;
    for (auto& m : ui_->Messages()) k.push_back(m.msg);
    return k;
  }

  testing::AgentHome home_;
  std::shared_ptr<FakeUi> ui_;
  ComPtr<IZvRecAgent> agent_;
  ComPtr<IZvDBUtil> db_;
};

// The folder holds a.mp3, sub/b.wma, sub/unknown.mp3 and notes.txt: three songs are found,
// including the subfolder, and the text file is skipped.
TEST_F(AgentTest, RecognisesAFolderAndStoresTheResults) {
  std::string a = Song("a.mp3"), b = Song("sub/b.wma"), u = Song("sub/unknown.mp3");
  Song("notes.txt");
  ASSERT_EQ(agent_->BeginRecognize(Request("ZorvanUI", {home_ / "music"})), S_OK);
  WaitIdle();
  EXPECT_EQ(Status(a), 1);
  EXPECT_EQ(Status(b), 1);
  // The engine double gives status 3 to names containing "unknown".
  EXPECT_EQ(Status(u), 3);
  MusicInfo info{};
  ASSERT_EQ(db_->GetSongInfo(a, &info), S_OK);
  EXPECT_STREQ(info.RecogTitle, "Title of a.mp3");
  EXPECT_STREQ(info.RecogArtist, "Double Artist");
  EXPECT_STREQ(info.FileTitle, "file a.mp3");
  MusicFP fp{};
  ASSERT_EQ(db_->GetSongFP(a, &fp), S_OK);
  EXPECT_NE(fp.sig1, 0u);
  // A UI request yields exactly one queued notice, one batch start and one results message, in
  // that order.
  EXPECT_EQ(Kinds(), (std::vector<unsigned>{UM_TASKS_QUEUED, UM_BATCH_STARTED, UM_RESULTS_READY}));
  EXPECT_EQ(ui_->Messages()[0].wparam, kQueuedFromUI);
  // At batch start, each of the three records holds the UI source and the status the agent wrote
  // before the engine ran.
  EXPECT_EQ(ui_->Messages()[1].batch, (std::vector<std::string>(3, "ZorvanUI:8")));
  EXPECT_TRUE(ui_->boxes.empty());
}

TEST_F(AgentTest, BatchesHoldAtMostFiveSongs) {
  std::vector<std::string> items;
  // Twelve songs from the menu split into batches of 5, 5 and 2.
  for (int i = 0; i < 12; ++i) items.push_back(Song(std::to_string(i) + ".mp3"));
  ASSERT_EQ(agent_->BeginRecognize(Request("ZorvanMenu", items)), S_OK);
  WaitIdle();
  std::vector<std::size_t> sizes;
  for (auto& m : ui_->Messages())
    if (m.msg == UM_BATCH_STARTED) sizes.push_back(m.batch.size());
  EXPECT_EQ(sizes, (std::vector<std::size_t>{5, 5, 2}));
  for (auto& i : items) EXPECT_EQ(Status(i), 1) << i;
}

TEST_F(AgentTest, LimitsOfFiftySongsAndTheMenuConfirmation) {
  std::vector<std::string> items;
  for (int i = 0; i < 51; ++i) items.push_back(Song("many/" + std::to_string(i) + ".mp3"));
  // Menu requests above 20 songs must now be confirmed.
  WriteProfileString(home_ / "face/zvc.img", "RTM", "UpLimit", "20");
  // The engine leaves the task file untouched, so each status stays as the agent wrote it.
  home_.SetMode("unchanged");

  // 51 songs: refused for every source, nothing recorded.
  EXPECT_EQ(agent_->BeginRecognize(Request("ZorvanUI", {home_ / "music/many"})), S_FALSE);
  ASSERT_EQ(ui_->boxes.size(), 1u);
  // Two spaces before 50: one ends the literal and one comes from the format.
  EXPECT_EQ(ui_->boxes[0], "ZorvanVelmora|同时识别多首歌曲会消耗您过多的计算机资源，一次最多识别  50首。|OK");
  EXPECT_EQ(Status(items[0]), -1);

  // 21 songs from the menu ask; Cancel queues nothing.
  std::vector<std::string> some(items.begin(), items.begin() + 21);
  // The confirmation box is answered with Cancel.
  ui_->answer_ok = false;
  EXPECT_EQ(agent_->BeginRecognize(Request("ZorvanMenu", some)), S_FALSE);
  ASSERT_EQ(ui_->boxes.size(), 2u);
  EXPECT_EQ(ui_->boxes[1],
            "ZorvanVelmora|歌曲数量超过20首，会花费一定的时间，建议您在计算机空闲进行此操作。\n\n继续识别？|OKCANCEL");
  EXPECT_EQ(Status(items[0]), -1);
  // The same request from the UI does not ask; exactly 50 are taken.
  ui_->answer_ok = true;
  std::vector<std::string> fifty(items.begin(), items.begin() + 50);
  // 50 songs, above the UpLimit of 20, pass without a question because only the menu source is
  // asked; 50 is the limit itself, not over it.
  EXPECT_EQ(agent_->BeginRecognize(Request("ZorvanUI", fifty)), S_OK);
  EXPECT_EQ(ui_->boxes.size(), 2u);
  WaitIdle();
  EXPECT_EQ(Status(items[49]), 8);  // the engine left the file as written
}

TEST_F(AgentTest, AMenuRequestWithoutSongsSaysSo) {
  Song("x.txt");
  EXPECT_EQ(agent_->BeginRecognize(Request("ZorvanMenu", {home_ / "music"})), S_FALSE);
  // A menu request with no item list gets the same box.
  EXPECT_EQ(agent_->BeginRecognize("ZorvanMenu>Recognise"), S_FALSE);
  ASSERT_EQ(ui_->boxes.size(), 2u);
  EXPECT_EQ(ui_->boxes[0], "ZorvanVelmora|您选择的文件(或者文件夹)中没有MP3或者wma格式的歌曲!|OK");
  // The UI source is refused without any box.
  EXPECT_EQ(agent_->BeginRecognize(Request("ZorvanUI", {home_ / "music"})), S_FALSE);
  EXPECT_EQ(ui_->boxes.size(), 2u);
}

TEST_F(AgentTest, ShowBehindDownloadsShowsTheUiWithoutRunningTheEngine) {
  std::string a = Song("dl.mp3");
  // A 300 ms engine delay makes the Show request arrive while the download is still being
  // recognised.
  home_.SetDelayMs(300);  // the Show arrives while the download is recognised
  ASSERT_EQ(agent_->BeginRecognize(Request("ZorvanHook", {a})), S_OK);
  WaitEngineRuns(1);
  ASSERT_EQ(agent_->BeginRecognize("ZorvanHook>Show>"), S_OK);
  WaitIdle();
  EXPECT_EQ(Status(a), 1);
  auto msgs = ui_->Messages();
  // Downloads get no batch message; the Show ends in UM_SHOW_UI 1.
  std::multiset<unsigned> kinds;
  for (auto& m : msgs) kinds.insert(m.msg);
  // Download work sends no batch-start message; the only UI messages are two queued notices, one
  // results message and the final Show.
  EXPECT_EQ(kinds, (std::multiset<unsigned>{UM_TASKS_QUEUED, UM_TASKS_QUEUED, UM_RESULTS_READY, UM_SHOW_UI}));
  EXPECT_EQ(msgs[0].wparam, kQueuedFromHook);
  EXPECT_EQ(msgs.back().msg, UM_SHOW_UI);
  EXPECT_EQ(msgs.back().wparam, kShowFromDownloadQueue);
  int runs = 0;
  for (char c : home_.EngineLog()) runs += c == '\n';
  // The Show request did not start the engine again.
  EXPECT_EQ(runs, 1);
}

TEST_F(AgentTest, PartnerBatchGoesFirst) {
  std::vector<std::string> user, partner;
  for (int i = 0; i < 3; ++i) user.push_back(Song("u" + std::to_string(i) + ".mp3"));
  for (int i = 0; i < 2; ++i) partner.push_back(Song("p" + std::to_string(i) + ".mp3"));
  std::string first = Song("first.mp3");
  // A 400 ms delay keeps the first batch with the engine while both other queues fill.
  home_.SetDelayMs(400);  // keep the worker busy while both queues fill
  ASSERT_EQ(agent_->BeginRecognize(Request("ZorvanUI", {first})), S_OK);
  WaitEngineRuns(1);
  ASSERT_EQ(agent_->BeginRecognize(Request("ZorvanUI", user)), S_OK);
  ASSERT_EQ(agent_->BeginRecognize(Request("Partner", partner)), S_OK);
  WaitIdle();
  std::vector<std::vector<std::string>> batches;
  for (auto& m : ui_->Messages())
    if (m.msg == UM_BATCH_STARTED) batches.push_back(m.batch);
  ASSERT_EQ(batches.size(), 3u);
  // The partner batch runs before the UI batch even though it was queued later.
  EXPECT_EQ(batches[1], (std::vector<std::string>{"Partner:8", "Partner:8"}));
  EXPECT_EQ(batches[2], (std::vector<std::string>(3, "ZorvanUI:8")));
}

TEST_F(AgentTest, EndRecognizeFromTheUiEndsMenuWorkAndDeletesItsRows) {
  std::vector<std::string> items;
  for (int i = 0; i < 8; ++i) items.push_back(Song(std::to_string(i) + ".mp3"));
  // The engine never finishes on its own, so only EndRecognize can end the batch.
  home_.SetMode("hang");
  ASSERT_EQ(agent_->BeginRecognize(Request("ZorvanMenu", items)), S_OK);
  WaitEngineRuns(1);  // the first five are with the engine
  // Ending from the UI source also ends menu work.
  ASSERT_EQ(agent_->EndRecognize("ZorvanUI"), S_OK);
  WaitIdle();
  // No song of the request keeps a database row.
  for (auto& i : items) EXPECT_EQ(Status(i), -1) << i;
  // No results message follows the ended batch.
  EXPECT_EQ(Kinds(), (std::vector<unsigned>{UM_TASKS_QUEUED, UM_BATCH_STARTED}));
  // A new request of the menu is served again, the ended mark erased.
  home_.SetMode("answer");
  // A UI request erases the end mark of both user sources, so menu-ended work is served again.
  ASSERT_EQ(agent_->BeginRecognize(Request("ZorvanUI", {items[0]})), S_OK);
  WaitIdle();
  EXPECT_EQ(Status(items[0]), 1);
}

TEST_F(AgentTest, SynchronousCallersEachGetTheirOwnResult) {
  auto call = [&](const std::string& path, const char* src) {
    // `path` and `src` are copied into the task, so each call runs on its own thread with its own
    // record.
    return std::async(std::launch::async, [=, this] {
      RecoTagInfo info{};
      CopyToField(info.filepath, path);
      CopyToField(info.src, src);
      HRESULT hr = agent_->SynBeginRecognize(&info);
      return std::make_pair(hr, std::string(FieldView(info.title)) + ":" + std::to_string(info.bSuccess));
    });
  };
  std::string a = Song("sync a.mp3"), b = Song("sync b.mp3");
  auto ra = call(a, "TTPlayer");
  // Two sources wait at once, and each must get the result for its own file.
  auto rb = call(b, "OtherPlayer");
  ASSERT_EQ(rb.wait_for(20s), std::future_status::ready);
  ASSERT_EQ(ra.wait_for(20s), std::future_status::ready);
  EXPECT_EQ(ra.get(), std::make_pair(S_OK, std::string("Title of sync a.mp3:1")));
  EXPECT_EQ(rb.get(), std::make_pair(S_OK, std::string("Title of sync b.mp3:1")));
  RecoTagInfo other{};
  CopyToField(other.filepath, home_ / "music/x.ogg");
  // An .ogg path is refused at once with S_FALSE, without waiting.
  EXPECT_EQ(agent_->SynBeginRecognize(&other), S_FALSE);
}

TEST_F(AgentTest, SynEndRecognizeAnswersAWaitingCaller) {
  home_.SetMode("hang");
  std::string a = Song("hang.mp3");
  auto r = std::async(std::launch::async, [&] {
    RecoTagInfo info{};
    CopyToField(info.filepath, a);
    CopyToField(info.src, "TTPlayer");
    return agent_->SynBeginRecognize(&info);
  });
  WaitEngineRuns(1);
  // The caller is still blocked while the engine hangs.
  EXPECT_EQ(r.wait_for(0s), std::future_status::timeout);
  // The waiting call is released and still returns S_OK.
  EXPECT_EQ(agent_->SynEndRecognize("TTPlayer"), S_OK);
  ASSERT_EQ(r.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(r.get(), S_OK);
  // SynEndRecognize leaves the engine running; EndRecognize for a non-user, non-hook source ends
  // it and clears the partner queue.
  agent_->EndRecognize("TTPlayer");  // stops the hung engine
}

TEST_F(AgentTest, RecDataRoundTripsThroughTheInterface) {
  RecoTagInfo in[2]{};
  CopyToField(in[0].filepath, "/a.mp3");
  // The second record's field is filled across its whole width with no terminator, to check the
  // raw copy.
  std::memset(in[1].infoProvider, 'z', sizeof in[1].infoProvider);
  ASSERT_EQ(agent_->SetRecData(in, 2), S_OK);
  RecoTagInfo* out = nullptr;
  int n = 0;
  ASSERT_EQ(agent_->GetRecData(&out, &n), S_OK);
  ASSERT_EQ(n, 2);
  EXPECT_EQ(std::memcmp(in, out, sizeof in), 0);
  CoTaskMemFree(out);
  std::filesystem::remove(home_ / "Data/taginfo.dat");
  // A missing file gives S_FALSE and a null array.
  EXPECT_EQ(agent_->GetRecData(&out, &n), S_FALSE);
  EXPECT_EQ(out, nullptr);
}

TEST_F(AgentTest, ConnectionPointRefusesASinkWithoutCallback) {
  ComPtr<IConnectionPointContainer> cpc;
  ASSERT_EQ(agent_->QueryInterface(IID_IConnectionPointContainer, cpc.PutVoid()), S_OK);
  ComPtr<IConnectionPoint> cp;
  // Only ICallback has a connection point.
  EXPECT_EQ(cpc->FindConnectionPoint(IID_IZvDBUtil, cp.Put()), CONNECT_E_NOCONNECTION);
  ASSERT_EQ(cpc->FindConnectionPoint(IID_ICallback, cp.Put()), S_OK);
  UI4 cookie = 0;
  // The database object offers no ICallback, so the point refuses it as a sink.
  EXPECT_EQ(cp->Advise(db_.Get(), &cookie), CONNECT_E_CANNOTCONNECT);
}

}  // namespace
}  // namespace zv
