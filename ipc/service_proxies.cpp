// Client half: each method writes its arguments in slot order, calls, and
// reads its results back into the caller's records and task-allocator arrays.
#include <cstring>
#include <map>

#include "com/task_mem.h"
#include "common/interfaces.h"
#include "ipc/client.h"
#include "ipc/service_interfaces.h"

namespace zv::ipc {
namespace {

// Upper bound of 4 GiB on array bytes that a reply may make this process allocate.
constexpr std::size_t kMaxArrayBytes = std::size_t(4) << 30;

// Reads "count, blob" into a task-allocator array of `count` elements of T.
template <class T>
HRESULT ReadArray(ByteReader& r, T** items, int* count) {
  std::int32_t n = 0;
  void* p = nullptr;
  std::size_t size = 0;
  if (!r.GetI32(&n) || !r.GetBlobIntoTaskMem(&p, &size, kMaxArrayBytes)) return RPC_E_SERVERFAULT;
  // The blob must be exactly n records. Example: 3 records of 40 bytes must be 120 bytes. If
  // GetBlobIntoTaskMem failed, p stays null, so nothing leaks.
  if (n < 0 || size != static_cast<std::size_t>(n) * sizeof(T)) {
    CoTaskMemFree(p);
    return RPC_E_SERVERFAULT;
  }
  *items = static_cast<T*>(p);
  *count = n;
  return S_OK;
}

// The call shapes the service's interfaces share: no results, an array of
// records in, one record back, or an array back.
template <class I>
class ServiceProxy : public Proxy<I> {
 public:
  using Proxy<I>::Proxy;

 protected:
  HRESULT Simple(std::uint32_t slot, ByteWriter w) { return this->Call(slot, w, nullptr, nullptr); }
  template <class T>
  HRESULT SendArray(std::uint32_t slot, const T* items, int count) {
    // For a count of 0 or below, the blob is empty and items is not read.
    if (count > 0 && !items) return E_POINTER;
    ByteWriter w;
    w.PutI32(count);
    // Arrays above kInlineLimit travel in a memfd. False means the memfd could not be made.
    if (!w.PutBlob(items, count > 0 ? std::size_t(count) * sizeof(T) : 0)) return E_OUTOFMEMORY;
    return Simple(slot, std::move(w));
  }
  template <class T>
  HRESULT Record(std::uint32_t slot, ByteWriter& w, T* out_record) {
    if (!out_record) return E_POINTER;
    std::vector<std::uint8_t> out;
    HRESULT hr = this->Call(slot, w, &out, nullptr);
    ByteReader r(out.data(), out.size());
    // An empty reply leaves out_record untouched and returns the call's result. A reply too short
    // for the record counts as a server fault.
    if (!out.empty() && !r.GetRecord(out_record)) return RPC_E_SERVERFAULT;
    return hr;
  }
  template <class T>
  HRESULT Array(std::uint32_t slot, ByteWriter& w, T** items, int* count) {
    std::vector<std::uint8_t> out;
    std::vector<UniqueFd> fds;
    HRESULT hr = this->Call(slot, w, &out, &fds);
    // With no result bytes, items and count keep the values the caller set.
    if (out.empty()) return hr;
    ByteReader r(out.data(), out.size(), &fds);
    HRESULT read = ReadArray(r, items, count);
    // A malformed array overrides a successful call result.
    return FAILED(read) ? read : hr;
  }
};

class DBUtilProxy : public ServiceProxy<IZvDBUtil> {
 public:
  explicit DBUtilProxy(std::unique_ptr<RemoteObject> r) : ServiceProxy(std::move(r), IID_IZvDBUtil) {}

  HRESULT Init() override { return Simple(1, ByteWriter{}); }
  HRESULT GetSongInfo(std::string_view path, MusicInfo* pInfo) override {
    ByteWriter w;
    w.PutString(path);
    return Record(2, w, pInfo);
  }
  HRESULT GetSongInfobyID(I4 songid, MusicInfo* pInfo) override {
    ByteWriter w;
    w.PutI32(songid);
    return Record(3, w, pInfo);
  }
  HRESULT InsertSong(std::string_view path, int status) override {
    ByteWriter w;
    w.PutString(path);
    w.PutI32(status);
    return Simple(4, std::move(w));
  }
  HRESULT SetVisitedSign(std::string_view path, UI1 bVisited) override {
    ByteWriter w;
    w.PutString(path);
    w.PutU8(bVisited);
    return Simple(5, std::move(w));
  }
  HRESULT UpdateSongInfo(std::string_view path, const MusicInfo& info, const MusicFP& fp) override {
    ByteWriter w;
    w.PutString(path);
    w.PutRecord(info);
    w.PutRecord(fp);
    return Simple(6, std::move(w));
  }
  HRESULT DeleteSong(std::string_view path) override {
    ByteWriter w;
    w.PutString(path);
    return Simple(7, std::move(w));
  }
  HRESULT IsSongExisted(UI4 sig1, UI4 sig2) override {
    ByteWriter w;
    w.PutU32(sig1);
    w.PutU32(sig2);
    return Simple(8, std::move(w));
  }
  HRESULT GetSongFP(std::string_view path, MusicFP* pfp) override {
    ByteWriter w;
    w.PutString(path);
    return Record(9, w, pfp);
  }
  HRESULT GetOldSongList(MusicInfo** infos, int* nCount) override {
    if (!infos || !nCount) return E_POINTER;
    ByteWriter w;
    // The caller's *nCount goes to the server as input. It is replaced only if the reply carries
    // an array.
    w.PutI32(*nCount);
    *infos = nullptr;
    return Array(10, w, infos, nCount);
  }
  HRESULT RemoveAll() override { return Simple(11, ByteWriter{}); }
  HRESULT SaveSongInfoAndDisplay(std::string_view path, const MusicInfo& info, int* pID) override {
    if (!pID) return E_POINTER;
    ByteWriter w;
    w.PutString(path);
    w.PutRecord(info);
    std::vector<std::uint8_t> out;
    HRESULT hr = Call(12, w, &out, nullptr);
    ByteReader r(out.data(), out.size());
    std::int32_t id = 0;
    // *pID is written only when the reply holds at least 4 bytes.
    if (r.GetI32(&id)) *pID = id;
    return hr;
  }
  HRESULT SetSongStatus(std::string_view path, int status) override {
    ByteWriter w;
    w.PutString(path);
    w.PutI32(status);
    return Simple(13, std::move(w));
  }
  HRESULT GetWaitingSongList(InitTaskInfo** infos, int* pCount) override {
    if (!infos || !pCount) return E_POINTER;
    ByteWriter w;
    *infos = nullptr;
    *pCount = 0;
    return Array(14, w, infos, pCount);
  }
  HRESULT InserTaskList(const InitTaskInfo* infos, int nCount) override {
    return SendArray(15, infos, nCount);
  }
  HRESULT UpdateSongStatus(I4 nOldStatus, I4 nNewStatus) override {
    ByteWriter w;
    w.PutI32(nOldStatus);
    w.PutI32(nNewStatus);
    return Simple(16, std::move(w));
  }
  HRESULT ClearWaitingSongs() override { return Simple(17, ByteWriter{}); }
};

class RecAgentProxy : public ServiceProxy<IZvRecAgent> {
 public:
  explicit RecAgentProxy(std::unique_ptr<RemoteObject> r) : ServiceProxy(std::move(r), IID_IZvRecAgent) {}

  HRESULT BeginRecognize(std::string_view Param) override { return Text(1, Param); }
  HRESULT EndRecognize(std::string_view src) override { return Text(2, src); }
  HRESULT GetRecData(RecoTagInfo** infos, int* nCount) override {
    if (!infos || !nCount) return E_POINTER;
    *infos = nullptr;
    *nCount = 0;
    ByteWriter w;
    return Array(3, w, infos, nCount);
  }
  HRESULT SetRecData(const RecoTagInfo* infos, int nCount) override { return SendArray(4, infos, nCount); }
  HRESULT SynBeginRecognize(RecoTagInfo* pInfo) override {
    if (!pInfo) return E_POINTER;
    ByteWriter w;
    w.PutRecord(*pInfo);
    // The same record is sent and then overwritten with the server's reply.
    return Record(5, w, pInfo);
  }
  HRESULT SynEndRecognize(std::string_view src) override { return Text(6, src); }

 private:
  HRESULT Text(std::uint32_t slot, std::string_view text) {
    ByteWriter w;
    w.PutString(text);
    return Call(slot, w, nullptr, nullptr);
  }
};

class ConnectionPointProxy : public ServiceProxy<IConnectionPoint> {
 public:
  explicit ConnectionPointProxy(std::unique_ptr<RemoteObject> r)
      : ServiceProxy(std::move(r), IID_IConnectionPoint) {}
  ~ConnectionPointProxy() override {
    for (auto& [cookie, sink] : sinks_) sink->Release();
  }

  HRESULT GetConnectionInterface(IID* piid) override {
    ByteWriter w;
    return Record(1, w, piid);
  }
  // The sink stays in this process; the server learns which outgoing
  // interfaces it gives, so its own checks decide.
  HRESULT Advise(IUnknown* sink, UI4* pdwCookie) override {
    if (!sink || !pdwCookie) return E_POINTER;
    *pdwCookie = 0;
    void* cb = nullptr;
    // The sink is asked for ICallback only to learn whether it provides it. That reference is
    // released at once, and the server gets a flag byte.
    bool gives_callback = SUCCEEDED(sink->QueryInterface(IID_ICallback, &cb));
    if (cb) static_cast<IUnknown*>(cb)->Release();
    ByteWriter w;
    w.PutU8(gives_callback ? 1 : 0);
    std::vector<std::uint8_t> out;
    HRESULT hr = Call(2, w, &out, nullptr);
    ByteReader r(out.data(), out.size());
    UI4 cookie = 0;
    if (SUCCEEDED(hr)) {
      // On success the reply must carry the cookie. The sink is then AddRef'd and kept in sinks_
      // until Unadvise or destruction.
      if (!r.GetU32(&cookie)) return RPC_E_SERVERFAULT;
      sink->AddRef();
      sinks_[cookie] = sink;
      *pdwCookie = cookie;
    }
    return hr;
  }
  HRESULT Unadvise(UI4 dwCookie) override {
    ByteWriter w;
    w.PutU32(dwCookie);
    HRESULT hr = Call(3, w, nullptr, nullptr);
    // The local reference is released only when the server accepted the Unadvise.
    if (SUCCEEDED(hr)) {
      auto it = sinks_.find(dwCookie);
      if (it != sinks_.end()) {
        it->second->Release();
        sinks_.erase(it);
      }
    }
    return hr;
  }
  HRESULT EnumConnections(std::vector<CONNECTDATA>* connections) override {
    if (!connections) return E_POINTER;
    ByteWriter w;
    std::vector<std::uint8_t> out;
    HRESULT hr = Call(4, w, &out, nullptr);
    if (FAILED(hr)) return hr;
    ByteReader r(out.data(), out.size());
    std::uint32_t n = 0;
    if (!r.GetU32(&n)) return RPC_E_SERVERFAULT;
    connections->clear();
    for (std::uint32_t i = 0; i < n; ++i) {
      UI4 cookie = 0;
      if (!r.GetU32(&cookie)) return RPC_E_SERVERFAULT;
      auto it = sinks_.find(cookie);
      // A cookie that this proxy did not advise gets a null sink.
      connections->push_back({it == sinks_.end() ? nullptr : it->second, cookie});
    }
    return hr;
  }

 private:
  std::map<UI4, IUnknown*> sinks_;
};

class ContainerProxy : public Proxy<IConnectionPointContainer> {
 public:
  explicit ContainerProxy(std::unique_ptr<RemoteObject> r)
      : Proxy(std::move(r), IID_IConnectionPointContainer) {}

  HRESULT FindConnectionPoint(const IID& iid, IConnectionPoint** ppCP) override {
    if (!ppCP) return E_POINTER;
    *ppCP = nullptr;
    ByteWriter w;
    // The IID travels as its raw bytes.
    w.PutRecord(iid);
    std::vector<std::uint8_t> out;
    HRESULT hr = Call(1, w, &out, nullptr);
    if (FAILED(hr)) return hr;
    ByteReader r(out.data(), out.size());
    std::string path;
    if (!r.GetString(&path)) return RPC_E_SERVERFAULT;
    *ppCP = new ConnectionPointProxy(
        std::make_unique<RemoteObject>(remote().client_bus(), remote().peer(), path));
    return S_OK;
  }
};

}  // namespace

void RegisterServiceProxies() {
  // The lambda casts to the interface pointer first, so the IUnknown returned is that interface's
  // view of the proxy.
  RegisterProxyMaker(IID_IZvDBUtil, [](std::unique_ptr<RemoteObject> r) -> IUnknown* {
    return static_cast<IZvDBUtil*>(new DBUtilProxy(std::move(r)));
  });
  RegisterProxyMaker(IID_IZvRecAgent, [](std::unique_ptr<RemoteObject> r) -> IUnknown* {
    return static_cast<IZvRecAgent*>(new RecAgentProxy(std::move(r)));
  });
  RegisterProxyMaker(IID_IConnectionPointContainer, [](std::unique_ptr<RemoteObject> r) -> IUnknown* {
    return static_cast<IConnectionPointContainer*>(new ContainerProxy(std::move(r)));
  });
  RegisterProxyMaker(IID_IConnectionPoint, [](std::unique_ptr<RemoteObject> r) -> IUnknown* {
    return static_cast<IConnectionPoint*>(new ConnectionPointProxy(std::move(r)));
  });
}

}  // namespace zv::ipc
