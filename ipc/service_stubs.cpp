// Server half: each stub reads the arguments of a slot, calls the local
// object and writes its results. A malformed argument block is answered
// with E_INVALIDARG and never reaches the object.
#include <cstring>

#include "com/query_interface.h"
#include "com/task_mem.h"
#include "common/interfaces.h"
#include "ipc/server.h"
#include "ipc/service_interfaces.h"

namespace zv::ipc {

void RegisterServiceProxies();

namespace {

// Upper limit of 2^31 bytes (2 GiB) that GetBlob may accept for one argument array, so a count
// read off the wire cannot make the server take an unbounded blob.
constexpr std::size_t kMaxArgBlob = std::size_t(1) << 31;

// Takes ownership of an array returned by the object: it writes the count, then count*sizeof(T)
// bytes, then frees the array. For example, 3 records of 16 bytes give I32 3 and a 48-byte blob.
template <class T>
void WriteArray(ByteWriter& w, T* items, int count) {
  // A null array or a negative count is sent as 0 with an empty blob, so the count and the blob
  // length the client reads always agree.
  int n = items ? (count < 0 ? 0 : count) : 0;
  w.PutI32(n);
  w.PutBlob(items, std::size_t(n) * sizeof(T));
  // The array is freed whether or not the call succeeded, because the bytes have already been
  // copied into the writer.
  CoTaskMemFree(items);
}

// Reads "count, blob" of T, checking that they agree.
template <class T>
bool ReadArgArray(ByteReader& r, std::vector<T>* items, int* count) {
  std::vector<std::uint8_t> bytes;
  // Both the count and the blob must be present; a short argument block fails here.
  if (!r.GetI32(count) || !r.GetBlob(&bytes, kMaxArgBlob)) return false;
  // A negative count stands for zero items and so needs an empty blob. *count itself is passed on
  // as it was read.
  std::size_t n = *count > 0 ? static_cast<std::size_t>(*count) : 0;
  // The blob must hold exactly count records. For example, count 2 with a 24-byte T needs 48
  // bytes, and any other length is refused.
  if (bytes.size() != n * sizeof(T)) return false;
  items->resize(n);
  // Skipped for zero items, where the vector's data() may be null.
  if (n) std::memcpy(items->data(), bytes.data(), bytes.size());
  return true;
}

// Maps slots 1 to 17 onto IZvDBUtil and keeps its own reference on db_ from construction to
// destruction.
class DBUtilStub : public InterfaceStub {
 public:
  explicit DBUtilStub(IZvDBUtil* db) : db_(db) { db_->AddRef(); }
  ~DBUtilStub() override { db_->Release(); }

  // Served synchronously on the calling thread. The reply carries out even when hr is a failure,
  // so every slot's reply layout stays the same.
  void Invoke(std::uint32_t slot, ByteReader& in, Reply reply) override {
    ByteWriter out;
    HRESULT hr = Serve(slot, in, out);
    reply(hr, std::move(out));
  }

 private:
  // Each case reads its arguments in wire order and returns E_INVALIDARG before db_ is called if
  // any read fails. Out-parameters are value-initialized and written back whatever hr says.
  HRESULT Serve(std::uint32_t slot, ByteReader& in, ByteWriter& out) {
    std::string path;
    std::int32_t a = 0, b = 0;
    switch (slot) {
      case 1: return db_->Init();
      case 2: {
        if (!in.GetString(&path)) return E_INVALIDARG;
        MusicInfo info{};
        HRESULT hr = db_->GetSongInfo(path, &info);
        out.PutRecord(info);
        return hr;
      }
      case 3: {
        if (!in.GetI32(&a)) return E_INVALIDARG;
        MusicInfo info{};
        HRESULT hr = db_->GetSongInfobyID(a, &info);
        out.PutRecord(info);
        return hr;
      }
      case 4:
        if (!in.GetString(&path) || !in.GetI32(&a)) return E_INVALIDARG;
        return db_->InsertSong(path, a);
      case 5: {
        std::uint8_t v = 0;
        if (!in.GetString(&path) || !in.GetU8(&v)) return E_INVALIDARG;
        return db_->SetVisitedSign(path, v);
      }
      case 6: {
        MusicInfo info;
        MusicFP fp;
        if (!in.GetString(&path) || !in.GetRecord(&info) || !in.GetRecord(&fp)) return E_INVALIDARG;
        return db_->UpdateSongInfo(path, info, fp);
      }
      case 7:
        if (!in.GetString(&path)) return E_INVALIDARG;
        return db_->DeleteSong(path);
      case 8: {
        std::uint32_t s1, s2;
        if (!in.GetU32(&s1) || !in.GetU32(&s2)) return E_INVALIDARG;
        return db_->IsSongExisted(s1, s2);
      }
      case 9: {
        if (!in.GetString(&path)) return E_INVALIDARG;
        MusicFP fp{};
        HRESULT hr = db_->GetSongFP(path, &fp);
        out.PutRecord(fp);
        return hr;
      }
      case 10: {
        if (!in.GetI32(&a)) return E_INVALIDARG;
        MusicInfo* items = nullptr;
        // The client's I32 is the initial value of count. WriteArray then uses whatever count the
        // object leaves there.
        int count = a;
        HRESULT hr = db_->GetOldSongList(&items, &count);
        WriteArray(out, items, count);
        return hr;
      }
      case 11: return db_->RemoveAll();
      case 12: {
        MusicInfo info;
        if (!in.GetString(&path) || !in.GetRecord(&info)) return E_INVALIDARG;
        int id = 0;
        HRESULT hr = db_->SaveSongInfoAndDisplay(path, info, &id);
        out.PutI32(id);
        return hr;
      }
      case 13:
        if (!in.GetString(&path) || !in.GetI32(&a)) return E_INVALIDARG;
        return db_->SetSongStatus(path, a);
      case 14: {
        InitTaskInfo* items = nullptr;
        int count = 0;
        HRESULT hr = db_->GetWaitingSongList(&items, &count);
        WriteArray(out, items, count);
        return hr;
      }
      case 15: {
        std::vector<InitTaskInfo> items;
        int count = 0;
        if (!ReadArgArray(in, &items, &count)) return E_INVALIDARG;
        // An empty list is passed as nullptr rather than the data() of an empty vector.
        return db_->InserTaskList(items.empty() ? nullptr : items.data(), count);
      }
      case 16:
        if (!in.GetI32(&a) || !in.GetI32(&b)) return E_INVALIDARG;
        return db_->UpdateSongStatus(a, b);
      case 17: return db_->ClearWaitingSongs();
      // Slot 0 and any slot above 17 land here.
      default: return E_NOTIMPL;
    }
  }

  IZvDBUtil* db_;
};

// Slot 5 is run off the loop through RunBlocking; every other slot is served inline by Serve.
class RecAgentStub : public InterfaceStub {
 public:
  RecAgentStub(IZvRecAgent* agent, ObjectServer& server) : agent_(agent), server_(server) {
    agent_->AddRef();
  }
  ~RecAgentStub() override { agent_->Release(); }

  void Invoke(std::uint32_t slot, ByteReader& in, Reply reply) override {
    if (slot == 5) {
      // The synchronous entry waits for its own recognition: it runs off
      // the loop thread so the server keeps serving everyone else.
      auto info = std::make_shared<RecoTagInfo>();
      // Reply returns void, so returning its call both answers the client and ends Invoke.
      if (!in.GetRecord(info.get())) return reply(E_INVALIDARG, ByteWriter{});
      // Shared with both lambdas. E_FAIL is what the reply carries unless the first lambda stores
      // a result.
      auto hr = std::make_shared<HRESULT>(E_FAIL);
      IZvRecAgent* agent = agent_;
      // An extra reference keeps the agent alive until the completion lambda runs, even if this
      // stub is destroyed first. That lambda drops the reference.
      agent->AddRef();
      server_.RunBlocking([agent, info, hr] { *hr = agent->SynBeginRecognize(info.get()); },
                          [agent, info, hr, reply] {
                            ByteWriter out;
                            // The record goes back to the client because SynBeginRecognize takes
                            // it through a non-const pointer.
                            out.PutRecord(*info);
                            reply(*hr, std::move(out));
                            agent->Release();
                          });
      return;
    }
    ByteWriter out;
    HRESULT hr = Serve(slot, in, out);
    reply(hr, std::move(out));
  }

 private:
  // Slot 5 never reaches here, since Invoke handles it first.
  HRESULT Serve(std::uint32_t slot, ByteReader& in, ByteWriter& out) {
    std::string text;
    switch (slot) {
      case 1:
        if (!in.GetString(&text)) return E_INVALIDARG;
        return agent_->BeginRecognize(text);
      case 2:
        if (!in.GetString(&text)) return E_INVALIDARG;
        return agent_->EndRecognize(text);
      case 3: {
        RecoTagInfo* items = nullptr;
        int count = 0;
        HRESULT hr = agent_->GetRecData(&items, &count);
        WriteArray(out, items, count);
        return hr;
      }
      case 4: {
        std::vector<RecoTagInfo> items;
        int count = 0;
        if (!ReadArgArray(in, &items, &count)) return E_INVALIDARG;
        return agent_->SetRecData(items.empty() ? nullptr : items.data(), count);
      }
      case 6:
        if (!in.GetString(&text)) return E_INVALIDARG;
        return agent_->SynEndRecognize(text);
      default: return E_NOTIMPL;
    }
  }

  IZvRecAgent* agent_;
  ObjectServer& server_;
};

// Stands in the server for a sink that lives in the client: it gives the
// same outgoing interfaces, so the connection point's own checks decide.
class RemoteSink : public ICallback, public RefCounted {
 public:
  // The flag comes from the byte the client sends with Advise.
  explicit RemoteSink(bool gives_callback) : gives_callback_(gives_callback) {}
  HRESULT QueryInterface(const IID& iid, void** ppv) override {
    // Without the flag only IUnknown is answered, so a query for ICallback fails.
    if (!gives_callback_) return QueryInterfaceFrom(iid, ppv, {{IID_IUnknown, this}});
    return QueryInterfaceFrom(iid, ppv, {{IID_IUnknown, this}, {IID_ICallback, this}});
  }
  std::uint32_t AddRef() override { return AddRefImpl(); }
  std::uint32_t Release() override { return ReleaseImpl(); }
  // An event fired at this sink is answered with RPC_E_DISCONNECTED; its arguments go nowhere.
  HRESULT OnRecognize(std::string_view, std::string_view, I4) override { return RPC_E_DISCONNECTED; }

 private:
  bool gives_callback_;
};

class ConnectionPointStub : public InterfaceStub {
 public:
  explicit ConnectionPointStub(IConnectionPoint* cp) : cp_(cp) { cp_->AddRef(); }
  ~ConnectionPointStub() override { cp_->Release(); }

  void Invoke(std::uint32_t slot, ByteReader& in, Reply reply) override {
    ByteWriter out;
    // E_NOTIMPL stays the result for any slot other than 1 to 4.
    HRESULT hr = E_NOTIMPL;
    switch (slot) {
      case 1: {
        IID iid{};
        hr = cp_->GetConnectionInterface(&iid);
        out.PutRecord(iid);
        break;
      }
      case 2: {
        std::uint8_t gives = 0;
        if (!in.GetU8(&gives)) {
          hr = E_INVALIDARG;
          break;
        }
        auto* sink = new RemoteSink(gives != 0);
        UI4 cookie = 0;
        hr = cp_->Advise(sink, &cookie);
        // After Advise the stub gives up its own reference, leaving the sink to whatever
        // references the connection point holds.
        sink->Release();
        // The cookie is written even when Advise failed, so the reply always has one U32.
        out.PutU32(cookie);
        break;
      }
      case 3: {
        UI4 cookie = 0;
        hr = in.GetU32(&cookie) ? cp_->Unadvise(cookie) : E_INVALIDARG;
        break;
      }
      case 4: {
        std::vector<CONNECTDATA> list;
        hr = cp_->EnumConnections(&list);
        // The reply is the cookie count followed by one U32 per connection.
        out.PutU32(static_cast<std::uint32_t>(list.size()));
        for (auto& c : list) out.PutU32(c.dwCookie);
        break;
      }
    }
    reply(hr, std::move(out));
  }

 private:
  IConnectionPoint* cp_;
};

class ContainerStub : public InterfaceStub {
 public:
  ContainerStub(IConnectionPointContainer* c, ObjectServer& server, std::string client)
      : c_(c), server_(server), client_(std::move(client)) {
    c_->AddRef();
  }
  ~ContainerStub() override { c_->Release(); }

  void Invoke(std::uint32_t slot, ByteReader& in, Reply reply) override {
    ByteWriter out;
    IID iid{};
    if (slot != 1) return reply(E_NOTIMPL, std::move(out));
    if (!in.GetRecord(&iid)) return reply(E_INVALIDARG, std::move(out));
    IConnectionPoint* cp = nullptr;
    HRESULT hr = c_->FindConnectionPoint(iid, &cp);
    if (SUCCEEDED(hr) && cp) {
      // The found connection point is exported under this stub's client, and the returned string
      // is the reply. The stub then drops the reference FindConnectionPoint gave it.
      out.PutString(server_.Export(cp, client_));
      cp->Release();
    }
    reply(hr, std::move(out));
  }

 private:
  IConnectionPointContainer* c_;
  ObjectServer& server_;
  std::string client_;
};

}  // namespace

// Registers the proxies, then one stub maker per IID. Each static_cast relies on the pointer
// having been obtained for that same IID. Only RecAgentStub and ContainerStub use the server, and
// only ContainerStub uses the client.
void RegisterServiceInterfaces() {
  RegisterServiceProxies();
  RegisterStubMaker(IID_IZvDBUtil, [](IUnknown* itf, ObjectServer&, const std::string&) {
    return std::unique_ptr<InterfaceStub>(new DBUtilStub(static_cast<IZvDBUtil*>(itf)));
  });
  RegisterStubMaker(IID_IZvRecAgent, [](IUnknown* itf, ObjectServer& s, const std::string&) {
    return std::unique_ptr<InterfaceStub>(new RecAgentStub(static_cast<IZvRecAgent*>(itf), s));
  });
  RegisterStubMaker(IID_IConnectionPoint, [](IUnknown* itf, ObjectServer&, const std::string&) {
    return std::unique_ptr<InterfaceStub>(new ConnectionPointStub(static_cast<IConnectionPoint*>(itf)));
  });
  RegisterStubMaker(IID_IConnectionPointContainer, [](IUnknown* itf, ObjectServer& s, const std::string& client) {
    return std::unique_ptr<InterfaceStub>(
        new ContainerStub(static_cast<IConnectionPointContainer*>(itf), s, client));
  });
}

}  // namespace zv::ipc
