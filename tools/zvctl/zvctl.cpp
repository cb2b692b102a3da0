/*
 * Runs one command against the recognition service from the command line. ZvctlMain registers the
 * service interfaces and installs the local-server activator before any command, then dispatches
 * on the first argument. The command functions receive the whole argument list, so a[0] is the
 * command word. Each command checks its argument count, creates the database or agent object
 * through Create, makes one call and turns the HRESULT into the exit code with ExitCode.
 */
#include "tools/zvctl/zvctl.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <thread>

#include "com/activation.h"
#include "com/guid_text.h"
#include "com/task_mem.h"
#include "common/interfaces.h"
#include "common/song_status.h"
#include "common/sources.h"
#include "ipc/client.h"
#include "ipc/service_interfaces.h"
#include "platform/text.h"

namespace zv {
namespace {

constexpr char kUsage[] =
    "usage: zvctl history [N]\n"
    "       zvctl song PATH\n"
    "       zvctl recognise [--source TAG] PATH...\n"
    "       zvctl wait [--timeout S]\n"
    "       zvctl cancel [TAG]\n"
    "       zvctl sync PATH\n"
    "       zvctl clear\n";

// Any result other than S_OK and S_FALSE gives 2, including other success codes.
int ExitCode(HRESULT hr) { return hr == S_OK ? 0 : hr == S_FALSE ? 1 : 2; }

void PrintSong(std::ostream& out, const MusicInfo& m) {
  out << m.status << '\t' << FieldView(m.filepath) << '\t' << FieldView(m.FileTitle) << '\t'
      << FieldView(m.FileArtist) << '\t' << FieldView(m.FileAlbum) << '\t' << FieldView(m.RecogTitle)
      << '\t' << FieldView(m.RecogArtist) << '\t' << FieldView(m.RecogAlbum) << '\n';
}

// Create calls InitObject after a successful creation. Only the database object gets an Init call;
// the agent overload does nothing.
void InitObject(IZvDBUtil* db) { db->Init(); }
void InitObject(IZvRecAgent*) {}

template <class I>
HRESULT Create(const CLSID& clsid, const IID& iid, ComPtr<I>* out, std::ostream& err) {
  HRESULT hr = CoCreateInstance(clsid, CLSCTX_LOCAL_SERVER, iid, out->PutVoid());
  if (SUCCEEDED(hr)) InitObject(out->Get());
  if (FAILED(hr)) {
    // "0x", eight hex digits and the terminator need 11 bytes.
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", static_cast<unsigned>(hr));
    err << "zvctl: cannot reach the service (" << buf << ")\n";
  }
  return hr;
}

// Accepts only a whole decimal number: "12x" and the empty text fail, while "-3" parses and
// callers reject it themselves.
bool ParseInt(const std::string& s, long* v) {
  char* end = nullptr;
  *v = std::strtol(s.c_str(), &end, 10);
  return !s.empty() && *end == '\0';
}

// Takes an optional count, passed in `count` to GetOldSongList, which writes back how many rows it
// returned. The rows are printed if there are any and freed whatever the result was.
int History(const std::vector<std::string>& a, std::ostream& out, std::ostream& err) {
  long n = 0;
  if (a.size() > 2 || (a.size() == 2 && (!ParseInt(a[1], &n) || n < 0))) return err << kUsage, 2;
  ComPtr<IZvDBUtil> db;
  if (FAILED(Create(CLSID_ZvDBUtil, IID_IZvDBUtil, &db, err))) return 2;
  MusicInfo* rows = nullptr;
  int count = static_cast<int>(n);
  HRESULT hr = db->GetOldSongList(&rows, &count);
  for (int i = 0; rows && i < count; ++i) PrintSong(out, rows[i]);
  CoTaskMemFree(rows);
  return ExitCode(hr);
}

int Song(const std::vector<std::string>& a, std::ostream& out, std::ostream& err) {
  if (a.size() != 2) return err << kUsage, 2;
  ComPtr<IZvDBUtil> db;
  if (FAILED(Create(CLSID_ZvDBUtil, IID_IZvDBUtil, &db, err))) return 2;
  // Zero-initialised so that its text fields start empty. It is printed only on S_OK, so S_FALSE
  // exits 1 with no output.
  MusicInfo info{};
  HRESULT hr = db->GetSongInfo(a[1], &info);
  if (hr == S_OK) PrintSong(out, info);
  return ExitCode(hr);
}

// Builds one request text for BeginRecognize from the source tag and the paths. With the default
// source, two paths a and b give kSourceUI + ">Recognise>2|a|b|". A trailing --source with no
// value is taken as a path.
int Recognise(const std::vector<std::string>& a, std::ostream& err) {
  std::string source = kSourceUI;
  std::vector<std::string> paths;
  for (std::size_t i = 1; i < a.size(); ++i) {
    if (a[i] == "--source" && i + 1 < a.size()) {
      source = a[++i];
    } else {
      paths.push_back(a[i]);
    }
  }
  if (paths.empty()) return err << kUsage, 2;
  std::string param = source + ">Recognise>" + std::to_string(paths.size()) + "|";
  for (const auto& p : paths) param += p + "|";
  ComPtr<IZvRecAgent> agent;
  if (FAILED(Create(CLSID_ZvRecAgent, IID_IZvRecAgent, &agent, err))) return 2;
  return ExitCode(agent->BeginRecognize(param));
}

// Done when no song waits or is being recognised. Each look reads the whole
// history, so the pause between looks grows with its cost: with 50 000 songs
// waiting stays a small share of a core instead of a busy loop.
int Wait(const std::vector<std::string>& a, std::ostream& err) {
  long timeout = 600;
  // The default wait is 600 seconds. A timeout of 0 still makes one look, because the deadline is
  // checked only after a look finds work left.
  if (a.size() == 3 && a[1] == "--timeout") {
    if (!ParseInt(a[2], &timeout) || timeout < 0) return err << kUsage, 2;
  } else if (a.size() != 1) {
    return err << kUsage, 2;
  }
  ComPtr<IZvDBUtil> db;
  if (FAILED(Create(CLSID_ZvDBUtil, IID_IZvDBUtil, &db, err))) return 2;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout);
  for (;;) {
    MusicInfo* rows = nullptr;
    int count = 0;
    // The call is timed on its own so that the pause can be scaled by it.
    auto looked = std::chrono::steady_clock::now();
    HRESULT hr = db->GetOldSongList(&rows, &count);
    auto cost = std::chrono::steady_clock::now() - looked;
    if (FAILED(hr)) return 2;
    bool busy = false;
    // Three statuses count as unfinished, and the scan stops at the first row that has one.
    for (int i = 0; rows && i < count && !busy; ++i)
      busy = rows[i].status == kStatusWaiting || rows[i].status == kStatusRecognising ||
             rows[i].status == kStatusWaitingFetched;
    CoTaskMemFree(rows);
    if (!busy) return 0;
    if (std::chrono::steady_clock::now() >= deadline) {
      err << "zvctl: still recognising after " << timeout << " s\n";
      return 2;
    }
    // A look that took 100 ms is followed by 400 ms of sleep; any look under 62.5 ms gets the 250
    // ms floor.
    std::this_thread::sleep_for(std::max<std::chrono::steady_clock::duration>(std::chrono::milliseconds(250), 4 * cost));
  }
}

int Cancel(const std::vector<std::string>& a, std::ostream& err) {
  if (a.size() > 2) return err << kUsage, 2;
  ComPtr<IZvRecAgent> agent;
  if (FAILED(Create(CLSID_ZvRecAgent, IID_IZvRecAgent, &agent, err))) return 2;
  // Without a tag, recognition for the UI source is cancelled.
  return ExitCode(agent->EndRecognize(a.size() == 2 ? a[1] : std::string(kSourceUI)));
}

int Sync(const std::vector<std::string>& a, std::ostream& out, std::ostream& err) {
  if (a.size() != 2) return err << kUsage, 2;
  RecoTagInfo info{};
  // CopyWholeToField refuses a path that does not fit together with its terminator, which is why
  // the message gives one byte less than the field size.
  if (!CopyWholeToField(info.filepath, a[1])) {
    err << "zvctl: path longer than " << sizeof info.filepath - 1 << " bytes\n";
    return 2;
  }
  CopyToField(info.src, kSourceTTPlayer);
  ComPtr<IZvRecAgent> agent;
  if (FAILED(Create(CLSID_ZvRecAgent, IID_IZvRecAgent, &agent, err))) return 2;
  // The call fills `info` with the file's tags and recognised values, which are printed even when
  // it fails.
  HRESULT hr = agent->SynBeginRecognize(&info);
  out << info.bSuccess << '\t' << FieldView(info.filepath) << '\t' << FieldView(info.FileTitle) << '\t'
      << FieldView(info.FileArtist) << '\t' << FieldView(info.FileAlbum) << '\t'
      << FieldView(info.title) << '\t' << FieldView(info.artist) << '\t' << FieldView(info.album)
      << '\n';
  return ExitCode(hr);
}

int Clear(const std::vector<std::string>& a, std::ostream& err) {
  if (a.size() != 1) return err << kUsage, 2;
  ComPtr<IZvDBUtil> db;
  if (FAILED(Create(CLSID_ZvDBUtil, IID_IZvDBUtil, &db, err))) return 2;
  return ExitCode(db->RemoveAll());
}

}  // namespace

// Registration and activator installation happen before any command runs, but only when a command
// word is given.
int ZvctlMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.empty()) return err << kUsage, 2;
  ipc::RegisterServiceInterfaces();
  ipc::InstallLocalServerActivator();
  const std::string& cmd = args[0];
  if (cmd == "history") return History(args, out, err);
  if (cmd == "song") return Song(args, out, err);
  if (cmd == "recognise" || cmd == "recognize") return Recognise(args, err);
  if (cmd == "wait") return Wait(args, err);
  if (cmd == "cancel") return Cancel(args, err);
  if (cmd == "sync") return Sync(args, out, err);
  if (cmd == "clear") return Clear(args, err);
  err << kUsage;
  return 2;
}

}  // namespace zv
