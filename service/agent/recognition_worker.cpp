/*
 * Runs the recognition loop. Each cycle picks the first non-empty queue among partner, user and
 * download, takes a batch, writes it to the task file, runs the engine and reads the records back.
 * The results then answer synchronous waiters, delete rows for ended sources, fill the
 * kSourceTTPlayer slot, notify the UI and update the song database. Batch carries the tasks
 * together with a count of real tasks taken, and that count is handed to ReleaseTasks on both
 * paths out of a cycle that picked a queue.
 */
#include "service/agent/recognition_worker.h"

#include <cstring>
#include <vector>

#include "com/task_mem.h"
#include "common/messages.h"
#include "common/sources.h"
#include "platform/log.h"
#include "platform/text.h"
#include "service/agent/agent_state.h"
#include "service/agent/engine_runner.h"
#include "service/agent/task_file.h"
#include "service/db/zv_db_util.h"

namespace zv {
namespace {

// User and partner batches hold at most this many tasks; download batches do not use this bound.
constexpr int kMaxBatch = 5;

// `tasks` is what goes to the engine. A Show task is counted in `taken` but is never sent.
// `show_requested` is set only when the last download task dequeued is a Show.
struct Batch {
  std::vector<QueuedTask> tasks;
  int taken = 0;  // real tasks taken, each holding a reference
  bool show_requested = false;
};

// The partner queue is checked first, then user, then download. A queue holding only a placeholder
// still counts as non-empty, and it yields an empty batch.
TaskQueue* PickQueue(AgentState& s) {
  for (TaskQueue* q : {&s.partner(), &s.user(), &s.download()})
    if (q->Size() > 0) return q;
  return nullptr;
}

void TakeUserBatch(AgentState& s, TaskQueue& q, Batch* b) {
  int size = q.Size();
  if (size < 0) {
    AgentLog().Log(kLogError, "Get Queue Size Error!");
    return;
  }
  // Takes min(size, 5): a size of 3 takes 3, a size of 9 takes 5. A placeholder uses up a slot
  // without entering the batch.
  int n = size > kMaxBatch - 1 ? kMaxBatch : size;
  for (int i = 0; i < n; ++i) {
    auto t = q.Dequeue();
    if (!t) {
      AgentLog().Log(kLogError, "Dequeue From %s Error! Queue Size is %d.", q.name().c_str(), size);
      break;
    }
    if (IsPlaceholder(t->data)) continue;
    b->tasks.push_back(std::move(*t));
    ++b->taken;
  }
  // WriteTaskFile refuses an empty batch, so a batch made only of placeholders also skips the UI
  // message.
  if (!WriteTaskFile(b->tasks, kModeUserBatch)) return;
  auto ui = s.ui();
  // The UI is told before the engine runs. The result of Send only decides which log line is
  // written.
  if (ui->HasWindow() && ui->Send(UM_BATCH_STARTED))
    AgentLog().Log(kLogInfo, "Peek Tasks from UI or Menu, so SendMessage to UI");
  else
    AgentLog().Log(kLogError, "Peek Tasks from UI or Menu, Need to SendMessage to UI, But Window is NULL.");
}

void TakeDownloadBatch(TaskQueue& q, Batch* b) {
  int size = q.Size();
  // Dequeues as many tasks as the size read at the start of the loop.
  for (int i = 0; i < size; ++i) {
    auto t = q.Dequeue();
    if (!t) {
      AgentLog().Log(kLogError, "Dequue From DownLoadQueue Error!");
      break;
    }
    if (IsPlaceholder(t->data)) continue;
    ++b->taken;
    // Only a Show at the last position of this drain asks for the UI; earlier Shows are dropped.
    if (IsShowCommand(FieldView(t->data.command))) {
      if (i == size - 1) {
        b->show_requested = true;
        AgentLog().Log(kLogInfo, "The Last COMMOND is Show.");
      }
      continue;
    }
    b->tasks.push_back(std::move(*t));
  }
  // A batch holding only Shows or placeholders is empty, so this fails with a log line and no file
  // is written. The cycle then skips the engine.
  WriteTaskFile(b->tasks, kModeDownloadBatch);
}

// The source of result `i`: the batch's own tag when the record is still
// the task's (the record's field may hold a cut copy), else the record's.
std::string ResultSource(const RecoTagInfo& r, const Batch& b, int i) {
  // Index i matches a task only while the engine keeps records in batch order. For example, if a
  // record is dropped, the later results fall back to their own `src` field.
  if (i < static_cast<int>(b.tasks.size()) &&
      FieldView(b.tasks[i].data.path) == FieldView(r.filepath))
    return std::string(FieldView(b.tasks[i].data.source));
  return std::string(FieldView(r.src));
}

// Answers every synchronous caller of the batch with its own result; a
// cancelled source gets an empty answer, a task the engine dropped the
// record written for it.
void AnswerWaiters(AgentState& s, const Batch& b, const RecoTagInfo* results, int n) {
  // Marks the results already given to a waiter, so two tasks with the same path get separate
  // records, in order.
  std::vector<bool> used(n > 0 ? n : 0, false);
  std::vector<RecoTagInfo> written;
  for (std::size_t i = 0; i < b.tasks.size(); ++i) {
    const QueuedTask& t = b.tasks[i];
    if (!t.waiter) continue;
    const RecoTagInfo* match = nullptr;
    for (int j = 0; j < n && !match; ++j) {
      if (!used[j] && FieldView(results[j].filepath) == FieldView(t.data.path)) {
        used[j] = true;
        match = &results[j];
      }
    }
    RecoTagInfo answer{};
    // An ended source takes precedence over any result found.
    if (s.ended().Contains(FieldView(t.data.source))) {
      // cancelled: empty answer
    } else if (match) {
      answer = *match;
    } else {
      // When no record has the task's path, the waiter gets the record as written for its task,
      // with bSuccess 8.
      answer = BatchRecords({t}, kModeUserBatch)[0];
    }
    AnswerWaiter(*t.waiter, answer);
  }
}

// Walks the results for cancelled sources and TTPlayer answers; true when
// the batch holds a cancelled source (its rows are deleted).
bool CheckResults(AgentState& s, const Batch& b, const RecoTagInfo* results, int n) {
  AgentLog().Log(kLogInfo, "Get Recognise Result From File.");
  // A new database helper is created for each call, and Init runs before any delete.
  auto db = ComPtr<IZvDBUtil>::Attach(new ZvDBUtil());
  db->Init();
  bool ended = false;
  for (int i = 0; i < n; ++i) {
    const RecoTagInfo& r = results[i];
    std::string src = ResultSource(r, b, i);
    std::string path(FieldView(r.filepath));
    // A result from an ended source has its database row deleted. The flag then makes the whole
    // cycle skip the UI message, the Show request and UpdateDatabase.
    if (s.ended().Contains(src)) {
      db->DeleteSong(path);
      AgentLog().Log(kLogInfo, "Tasks is Ended from %s. Just not Update Database nor Notify UI!", src.c_str());
      ended = true;
    } else if (src == kSourceTTPlayer) {
      // The four slot fields are written under the slot's lock, so they change together.
      SyncResultSlot& slot = s.ttplayer_slot();
      std::lock_guard lk(slot.mu);
      CopyToField(slot.title, FieldView(r.title));
      CopyToField(slot.artist, FieldView(r.artist));
      CopyToField(slot.album, FieldView(r.album));
      slot.status = r.bSuccess;
      AgentLog().Log(kLogInfo, "Task From TTPlayer Finished, Music File is %s!", path.c_str());
    }
  }
  return ended;
}

void ShowUiIfDownloadsDone(AgentState& s) {
  // Nothing is shown while download tasks remain queued.
  if (s.download().Size() != 0) return;
  auto ui = s.ui();
  if (ui->FindOrStartWindow()) ui->Post(UM_SHOW_UI, kShowFromDownloadQueue);
  AgentLog().Log(kLogInfo, "Peek Tasks from DownLoadQueue And cmd is SHOW, so SendMessage to UI");
}

}  // namespace

bool RunWorkerCycle(AgentState& s) {
  TaskQueue* q = PickQueue(s);
  if (!q) return false;
  Batch b;
  if (q == &s.download())
    TakeDownloadBatch(*q, &b);
  else
    TakeUserBatch(s, *q, &b);
  AgentLog().Log(kLogInfo, "Recognise Dequeue Finished! Get %d Songs", static_cast<int>(b.tasks.size()));

  // `results` stays null and `n` stays zero when the batch is empty or the file cannot be read,
  // and the later steps accept that.
  RecoTagInfo* results = nullptr;
  int n = 0;
  bool have = false;
  if (!b.tasks.empty()) {
    // The return value of RunEngine is not checked. The records are read back regardless, so a
    // failed start yields the records written before it.
    RunEngine(b.tasks);
    AgentLog().Log(kLogInfo, "Recognise Engine Finished!");
    have = ReadTaskRecords(&results, &n);
    if (!have) AgentLog().Log(kLogError, "Read Tasks From File Error!");
  }
  bool ended = have && CheckResults(s, b, results, n);
  // Waiters are answered even when there are no results, from records built for their own tasks.
  AnswerWaiters(s, b, results, n);
  // When any source has ended, the whole batch skips the UI message, the Show request and the
  // database update.
  if (ended) {
    CoTaskMemFree(results);
    s.ReleaseTasks(b.taken);
    return true;
  }
  if (!b.tasks.empty()) {
    auto ui = s.ui();
    if (ui->HasWindow() && ui->Send(UM_RESULTS_READY))
      AgentLog().Log(kLogInfo, "Recognise Finished, so SendMessage to UI");
    else
      AgentLog().Log(kLogError, "Recognise Finished, Need to SendMessage to UI, But Window is NULL.");
  }
  if (b.show_requested) ShowUiIfDownloadsDone(s);
  if (have) UpdateDatabase(results, n);
  CoTaskMemFree(results);
  s.ReleaseTasks(b.taken);
  return true;
}

void RecognitionWorker(AgentState& s) {
  for (;;) {
    // RunWorkerCycle returns false only when every queue was empty, so busy cycles run back to
    // back.
    if (!RunWorkerCycle(s)) s.WaitForWork(std::chrono::milliseconds(1000));
  }
}

void UpdateDatabase(const RecoTagInfo* results, int count) {
  // The nothrow new lets an allocation failure be logged and skip the update instead of throwing.
  auto db = ComPtr<IZvDBUtil>::Attach(new (std::nothrow) ZvDBUtil());
  if (!db) {
    AgentLog().Log(kLogError, "CoCreateInstance of CLSID_ZvDBUtil Error when UpdateDatabase!");
    return;
  }
  db->Init();
  for (int i = 0; i < count; ++i) {
    const RecoTagInfo& r = results[i];
    MusicInfo info{};
    MusicFP fp{};
    CopyToField(info.FileTitle, FieldView(r.FileTitle));
    CopyToField(info.FileArtist, FieldView(r.FileArtist));
    CopyToField(info.FileAlbum, FieldView(r.FileAlbum));
    CopyToField(info.RecogTitle, FieldView(r.title));
    CopyToField(info.RecogArtist, FieldView(r.artist));
    CopyToField(info.RecogAlbum, FieldView(r.album));
    CopyToField(info.infoProvider, FieldView(r.infoProvider));
    CopyToField(info.artisttype, FieldView(r.artisttype));
    CopyToField(info.lang, FieldView(r.lang));
    CopyToField(info.corp, FieldView(r.corp));
    CopyToField(info.year, FieldView(r.year));
    info.songid = r.songid;
    info.artistid = r.artistid;
    info.status = r.bSuccess;
    CopyToField(info.filepath, FieldView(r.filepath));
    // The fingerprint is copied as raw bytes, as many as MusicFP's field holds.
    std::memcpy(fp.fp, r.fp, sizeof fp.fp);
    fp.sig1 = r.sig1;
    fp.sig2 = r.sig2;
    std::string path(FieldView(r.filepath));
    if (SUCCEEDED(db->UpdateSongInfo(path, info, fp)) )
      AgentLog().Log(kLogInfo, "UpdateDatabase , File Path is %s.", path.c_str());
    else
      AgentLog().Log(kLogError, "UpdateSongInfo Error when UpdateDatabase!");
  }
}

}  // namespace zv
