/*
 * Implements the ZvRecAgent COM methods over the process-wide AgentState. BeginRecognize parses a
 * request, refuses empty or oversized ones, may ask the user to confirm, clears an earlier end
 * mark, inserts rows into the song database, notifies the UI and then queues the tasks for the
 * worker. EndRecognize marks sources as ended before it stops the engine and clears their queues.
 * GetRecData and SetRecData pass straight through to the task file. The synchronous pair queues
 * one partner task carrying a waiter and blocks on it, or answers every waiter at once.
 */
#include "service/agent/zv_rec_agent.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "com/query_interface.h"
#include "com/task_mem.h"
#include "common/home_layout.h"
#include "common/messages.h"
#include "common/sources.h"
#include "platform/log.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/text.h"
#include "service/agent/agent_state.h"
#include "service/agent/engine_runner.h"
#include "service/agent/request_parser.h"
#include "service/agent/task_file.h"
#include "service/db/zv_db_util.h"

namespace zv {
namespace {

// Passed to the parser and checked again in AcceptRequest; the refusal text prints this number.
constexpr std::size_t kMaxSongsPerRequest = 50;
constexpr char kCaption[] = "ZorvanVelmora";
// Shown only for menu requests that yield no songs.
constexpr char kNoSongsText[] = "您选择的文件(或者文件夹)中没有MP3或者wma格式的歌曲!";

// The menu and the UI count as one user source for ending and erasing.
bool IsUserSource(std::string_view s) { return s == kSourceMenu || s == kSourceUI; }

// Erases an ended source before new work of it; menu and UI end together.
void EraseEnded(EndedSources& ended, std::string_view source) {
  // Erasing both marks lets a UI request revive menu work ended from the UI, and the other way
  // round.
  if (IsUserSource(source)) {
    ended.Erase(kSourceMenu);
    ended.Erase(kSourceUI);
  } else {
    ended.Erase(source);
  }
}

bool IsEnded(EndedSources& ended, std::string_view source) { return ended.Contains(source); }

// Holds the agent's connection point alive without a cycle through the agent.
class ConnectionPointHost : public IUnknown, public RefCounted {
 public:
  // Answers only IUnknown; the host is a separate object, not the agent.
  HRESULT QueryInterface(const IID& iid, void** ppv) override {
    return QueryInterfaceFrom(iid, ppv, {{IID_IUnknown, this}});
  }
  std::uint32_t AddRef() override { return AddRefImpl(); }
  std::uint32_t Release() override { return ReleaseImpl(); }
};

void InsertSongToDatabase(const std::vector<RecTaskData>& tasks) {
  // Called only after AcceptRequest has refused empty lists, so there is at least one record.
  auto* infos = static_cast<InitTaskInfo*>(CoTaskMemAlloc(sizeof(InitTaskInfo) * tasks.size()));
  if (!infos) {
    AgentLog().Log(kLogError, "InsertSongToDatabase(vector<RecTaskData>& vecReg) CoTaskMemAlloc Error!");
    return;
  }
  // Zeroed so each copied filepath is terminated and every other field starts blank.
  std::memset(infos, 0, sizeof(InitTaskInfo) * tasks.size());
  for (std::size_t i = 0; i < tasks.size(); ++i) CopyToField(infos[i].filepath, FieldView(tasks[i].path));
  // Attach takes over the new object's first reference, which the ComPtr releases when the
  // function returns.
  auto db = ComPtr<IZvDBUtil>::Attach(new ZvDBUtil());
  db->Init();
  db->InserTaskList(infos, static_cast<int>(tasks.size()));
  CoTaskMemFree(infos);
}

void NotifyQueued(AgentState& s, const std::string& source) {
  // Stays 0 for any other source, such as a partner, and then no message is posted.
  unsigned wparam = 0;
  if (source == kSourceMenu) {
    wparam = kQueuedFromMenu;
    AgentLog().Log(kLogInfo, "Begin Recognise from Menu, so SendMessage to UI");
  } else if (source == kSourceUI) {
    wparam = kQueuedFromUI;
    AgentLog().Log(kLogInfo, "Begin Recognise from UI, so SendMessage to UI");
  } else if (source == kSourceHook) {
    wparam = kQueuedFromHook;
  }
  if (wparam) s.ui()->Post(UM_TASKS_QUEUED, wparam);
}

// Steps that may refuse the request; true to go on queuing.
bool AcceptRequest(AgentState& s, const ParsedRequest& r, HRESULT* hr) {
  *hr = S_FALSE;
  // No songs: refused, with `*hr` left at S_FALSE.
  if (r.tasks.empty()) {
    AgentLog().Log(kLogInfo, "Get No Songs From File List.");
    return false;
  }
  // `over_limit` comes from the parser, which was given the same limit; either test refuses a
  // request above 50.
  if (r.over_limit || r.tasks.size() > kMaxSongsPerRequest) {
    AgentLog().Log(kLogError, "Too Many Files! Task Number is %d", static_cast<int>(r.tasks.size()));
    // The literal already ends in a space and the format adds another, so the text reads "...识别
    // 50首。" with two spaces, as the tests expect.
    char text[256];
    std::snprintf(text, sizeof text, "%s %d%s", "同时识别多首歌曲会消耗您过多的计算机资源，一次最多识别 ",
                  static_cast<int>(kMaxSongsPerRequest), "首。");
    s.ui()->MessageBox(text, kCaption, false);
    return false;
  }
  *hr = S_OK;
  return true;
}

}  // namespace

HRESULT ZvRecAgent::QueryInterface(const IID& iid, void** ppv) {
  // Each base is converted on its own, so the pointer handed out for an IID points at that
  // interface's subobject; IUnknown goes through IZvRecAgent.
  IZvRecAgent* self = this;
  IConnectionPointContainer* container = this;
  return QueryInterfaceFrom(iid, ppv, {{IID_IUnknown, self},
                                       {IID_IZvRecAgent, self},
                                       {IID_IConnectionPointContainer, container}});
}

HRESULT ZvRecAgent::BeginRecognize(std::string_view Param) {
  AgentState& s = AgentState::Get();
  std::string param(Param);
  AgentLog().Log(kLogInfo, "Objecet is %d! Param is %s",
                 static_cast<int>(reinterpret_cast<std::uintptr_t>(this)), param.c_str());
  ParsedRequest r = ParseRecognizeParam(param, kMaxSongsPerRequest);
  // Only menu requests get this box; the UI source is refused silently by AcceptRequest.
  if (r.tasks.empty() && r.source == kSourceMenu) s.ui()->MessageBox(kNoSongsText, kCaption, false);
  AgentLog().Log(kLogInfo, "Begin Recognise Parse Tasks Finished, Get %d Songs!", static_cast<int>(r.tasks.size()));

  // AcceptRequest overwrites `hr`; a refused request still falls through to the log and to
  // EnsureWorker.
  HRESULT hr = S_OK;
  if (AcceptRequest(s, r, &hr)) {
    // Read from the profile file under the home, section RTM, key UpLimit, default 0. For example,
    // with UpLimit 20, 21 songs from the menu bring up an OK/Cancel box.
    int up_limit = GetProfileInt(HomePath(home::kZvcImg), "RTM", "UpLimit", 0);
    if (static_cast<int>(r.tasks.size()) > up_limit && r.source == kSourceMenu) {
      std::string text = "歌曲数量超过" + std::to_string(up_limit) +
                         "首，会花费一定的时间，建议您在计算机空闲进行此操作。\n\n继续识别？";
      // A Cancel returns S_FALSE before any database row, queue entry or worker start.
      if (!s.ui()->MessageBox(text, kCaption, true)) {
        AgentLog().Log(kLogInfo, "More Than %d Songs! Task Number is %d And Canceled.",
                       static_cast<int>(r.tasks.size()), up_limit);
        return S_FALSE;
      }
    }
    // A source ended earlier would otherwise have its new tasks treated as cancelled.
    if (IsEnded(s.ended(), r.source)) {
      EraseEnded(s.ended(), r.source);
      AgentLog().Log(kLogInfo, "Erease Ended from %s.", r.source.c_str());
    }
    // The rows exist before any of the tasks is queued.
    InsertSongToDatabase(r.tasks);
    AgentLog().Log(kLogInfo, "Begin Recognise Insert Songs to Database Finished!");
    // The notice is posted only when a window was found or could be started; queuing goes on
    // either way.
    if (s.ui()->FindOrStartWindow()) NotifyQueued(s, r.source);

    TaskQueue& queue = s.QueueFor(r.source);
    for (const RecTaskData& task : r.tasks) {
      // Checked before each task, so an EndRecognize arriving mid-loop stops the queuing, erases
      // the mark and returns S_FALSE; the tasks not yet queued are dropped.
      if (IsEnded(s.ended(), r.source)) {
        EraseEnded(s.ended(), r.source);
        AgentLog().Log(kLogInfo, "BeginRecognise not Finished, Ended from %s.", r.source.c_str());
        s.Wake();
        return S_FALSE;
      }
      // No wake per task; one Wake after the loop lets the worker start on the whole request.
      s.Enqueue(queue, QueuedTask{task, nullptr}, /*wake=*/false);
    }
    s.Wake();
  }
  AgentLog().Log(kLogInfo, "Begin Recognise Enqueue Tasks Finished!");
  s.EnsureWorker();
  return hr;
}

HRESULT ZvRecAgent::EndRecognize(std::string_view src) {
  AgentState& s = AgentState::Get();
  std::string source(src);
  // Marked before the engine is stopped, so the worker that wakes from the
  // stop already sees the batch as cancelled.
  if (IsUserSource(source)) {
    // Both user sources are ended together, as EraseEnded later clears them together.
    s.ended().Add(kSourceMenu);
    s.ended().Add(kSourceUI);
  } else {
    s.ended().Add(source);
  }
  TerminateEngine();
  if (IsUserSource(source)) {
    int n = s.ClearQueue(s.user());
    n += s.ClearQueue(s.user());
    AgentLog().Log(kLogInfo, "Clear %d songs from UserQueue.", n);
  } else if (source == kSourceHook) {
    AgentLog().Log(kLogInfo, "Clear %d songs from DownLoadQueue.", s.ClearQueue(s.download()));
  } else {
    AgentLog().Log(kLogInfo, "Clear %d songs from PartnerQueue.", s.ClearQueue(s.partner()));
  }
  return S_OK;
}

// Both out pointers must be given; on a read failure the result is whatever ReadTaskRecords left,
// a null array in the agent test.
HRESULT ZvRecAgent::GetRecData(RecoTagInfo** infos, int* nCount) {
  if (!infos || !nCount) return E_POINTER;
  if (!ReadTaskRecords(infos, nCount)) {
    AgentLog().Log(kLogError, "GetRecData Read Tasks From File Error!");
    return S_FALSE;
  }
  return S_OK;
}

// No argument check here; a null array with count 0 writes a file holding only its header.
HRESULT ZvRecAgent::SetRecData(const RecoTagInfo* infos, int nCount) {
  if (!WriteTaskRecords(infos, nCount)) {
    AgentLog().Log(kLogError, "SetRecData Write Tasks to File Error!");
    return S_FALSE;
  }
  return S_OK;
}

HRESULT ZvRecAgent::SynBeginRecognize(RecoTagInfo* pInfo) {
  if (!pInfo) return E_POINTER;
  AgentState& s = AgentState::Get();
  // Remembered so that SynEndRecognize can tell whether any synchronous call ever happened.
  s.set_sync_used();
  QueuedTask task;
  std::string_view path = FieldView(pInfo->filepath);
  // Files that are not songs are refused before anything is queued; the task gets an empty
  // command.
  if (!IsAcceptedFile(path) || !MakeTask(path, "", FieldView(pInfo->src), &task.data)) return S_FALSE;
  // The caller's tags travel with the task.
  CopyToField(task.data.title, FieldView(pInfo->title));
  CopyToField(task.data.artist, FieldView(pInfo->artist));
  CopyToField(task.data.album, FieldView(pInfo->album));
  std::string source(FieldView(pInfo->src));
  // Only this exact source is erased, without the menu/UI pairing.
  s.ended().Erase(source);
  // The waiter is the only link back to this caller: this thread blocks until its `done` is set
  // under `waiter->mu`.
  auto waiter = s.NewWaiter();
  task.waiter = waiter;
  s.Enqueue(s.partner(), std::move(task));
  AgentLog().Log(kLogInfo, "Tasks From SynBeginRecognize Enqueued!");
  s.EnsureWorker();

  AgentLog().Log(kLogInfo, "SynBeginRecognize Waiting for Recognise!");
  RecoTagInfo result;
  {
    std::unique_lock lk(waiter->mu);
    // The predicate covers spurious wakeups and a `done` set before the wait began.
    waiter->cv.wait(lk, [&] { return waiter->done; });
    // The result is copied while the lock is still held.
    result = waiter->result;
  }
  s.ForgetWaiter(waiter);
  AgentLog().Log(kLogInfo, "SynBeginRecognize Waiting Finished!");

  CopyToField(pInfo->title, FieldView(result.title));
  CopyToField(pInfo->artist, FieldView(result.artist));
  CopyToField(pInfo->album, FieldView(result.album));
  pInfo->bSuccess = result.bSuccess;
  // For the kSourceTTPlayer source the shared result slot is zeroed once the caller has its
  // answer.
  if (source == kSourceTTPlayer) {
    SyncResultSlot& slot = s.ttplayer_slot();
    std::lock_guard lk(slot.mu);
    std::memset(slot.title, 0, sizeof slot.title);
    std::memset(slot.artist, 0, sizeof slot.artist);
    std::memset(slot.album, 0, sizeof slot.album);
    slot.status = 0;
  }
  AgentLog().Log(kLogInfo, "SynBeginRecognize Get Recognise Result and Return!");
  return S_OK;
}

HRESULT ZvRecAgent::SynEndRecognize(std::string_view src) {
  AgentState& s = AgentState::Get();
  // Without any earlier synchronous call nothing is changed.
  if (!s.sync_used()) return S_FALSE;
  s.ended().Add(src);
  s.ClearQueue(s.partner());
  // Every waiting caller is answered, not only those of `src`.
  s.CancelAllWaiters();
  return S_OK;
}

HRESULT ZvRecAgent::FindConnectionPoint(const IID& iid, IConnectionPoint** ppCP) {
  if (!ppCP) return E_POINTER;
  *ppCP = nullptr;
  // Any other IID gets no connection point, and `*ppCP` stays null.
  if (!(iid == IID_ICallback)) return CONNECT_E_NOCONNECTION;
  std::lock_guard lk(cp_mu_);
  // Created once, under `cp_mu_`, the first time it is asked for; later calls hand out the same
  // point.
  if (!cp_) {
    auto host = ComPtr<IUnknown>::Attach(new ConnectionPointHost);
    cp_ = ComPtr<ConnectionPoint>::Attach(new ConnectionPoint(host.Get(), IID_ICallback));
  }
  // The caller gets its own reference, while `cp_` keeps the agent's.
  cp_->AddRef();
  *ppCP = cp_.Get();
  return S_OK;
}

HRESULT CreateZvRecAgent(const IID& iid, void** ppv) {
  // If QueryInterface fails, the ComPtr drops the only reference and the new agent is freed.
  auto agent = ComPtr<ZvRecAgent>::Attach(new ZvRecAgent);
  return agent->QueryInterface(iid, ppv);
}

}  // namespace zv
