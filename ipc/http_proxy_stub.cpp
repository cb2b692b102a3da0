// IHttpHandle across processes. The calls that wait on the network
// (SetCandidateURLs, UrlCourier, DownloadFile) run off the server's loop
// thread, so GetCurrentDownloadStatus is answered while a download runs and
// one slow request never holds up another client.
#include "ipc/http_proxy_stub.h"

#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>

#include "com/task_mem.h"
#include "common/http_interface.h"
#include "ipc/client.h"
#include "ipc/server.h"

namespace zv::ipc {
namespace {

// Upper bound, 1 GiB, on each header or content blob the proxy accepts from a UrlCourier reply; a
// larger blob makes the call fail with RPC_E_SERVERFAULT.
constexpr std::size_t kMaxResponseBlob = std::size_t(1) << 30;
// The stub refuses a candidate count above 65 536 before it sizes its vector, so a bad count
// cannot make it allocate millions of strings.
constexpr std::uint32_t kMaxCandidatesOnWire = 1u << 16;

// Method numbers on the wire, shared by proxy and stub. They start at 1, so slot 0 and any unknown
// number reach the stub's default branch and get E_NOTIMPL. Inserting an entry renumbers the ones
// after it on both sides.
enum Slot : std::uint32_t {
  kSetProxy = 1,
  kDisconnect,
  kSetCandidateURLs,
  kUrlCourier,
  kGetCurrentDownloadStatus,
  kDownloadFile,
};

class HttpHandleProxy : public Proxy<IHttpHandle> {
 public:
  explicit HttpHandleProxy(std::unique_ptr<RemoteObject> r) : Proxy(std::move(r), IID_IHttpHandle) {}

  // The 16-bit type and port are widened to 32 bits on the wire and narrowed back by the stub; the
  // field order must match ServeSetProxy.
  HRESULT SetProxy(std::int16_t type, std::string_view proxy, std::int16_t port, std::string_view user,
                   std::string_view password) override {
    ByteWriter w;
    w.PutI32(type);
    w.PutString(proxy);
    w.PutI32(port);
    w.PutString(user);
    w.PutString(password);
    return Call(kSetProxy, w, nullptr, nullptr);
  }
  HRESULT Disconnect() override {
    ByteWriter w;
    return Call(kDisconnect, w, nullptr, nullptr);
  }
  HRESULT SetCandidateURLs(const std::vector<std::string>& servers, std::string* fastest) override {
    // On any result other than S_OK, `fastest` is left as the caller had it; only S_OK carries the
    // name.
    if (!fastest) return E_POINTER;
    ByteWriter w;
    w.PutU32(static_cast<std::uint32_t>(servers.size()));
    for (const auto& s : servers) w.PutString(s);
    std::vector<std::uint8_t> out;
    HRESULT hr = LongCall(kSetCandidateURLs, w, &out, nullptr);
    if (hr != S_OK) return hr;
    ByteReader r(out.data(), out.size());
    std::string name;
    if (!r.GetString(&name)) return RPC_E_SERVERFAULT;
    *fastest = std::move(name);
    return S_OK;
  }
  HRESULT UrlCourier(std::string_view url, std::int16_t method, std::int32_t timeout, std::string_view post,
                     unsigned char** header, std::int32_t* header_length, std::int16_t* code,
                     unsigned char** content, std::int32_t* content_length) override {
    // The counts and the code are zeroed first, so every early return below leaves them at 0.
    if (!header || !header_length || !code || !content || !content_length) return E_POINTER;
    *header_length = 0;
    *content_length = 0;
    *code = 0;
    ByteWriter w;
    w.PutString(url);
    w.PutI32(method);
    w.PutI32(timeout);
    w.PutString(post);
    std::vector<std::uint8_t> out;
    std::vector<UniqueFd> fds;
    // The descriptors received with the reply are handed to the reader along with the bytes.
    HRESULT hr = LongCall(kUrlCourier, w, &out, &fds);
    ByteReader r(out.data(), out.size(), &fds);
    std::int32_t status = 0;
    // The stub writes the status code before anything else, even when the request failed, so it is
    // read before `hr` is checked. If even the code is missing, a transport failure's own HRESULT
    // wins over RPC_E_SERVERFAULT.
    if (!r.GetI32(&status)) return FAILED(hr) ? hr : RPC_E_SERVERFAULT;
    *code = static_cast<std::int16_t>(status);
    // Any result other than S_OK, including a success such as S_FALSE, returns here with only the
    // code filled in.
    if (hr != S_OK) return hr;
    void* h = nullptr;
    void* c = nullptr;
    std::size_t hn = 0, cn = 0;
    if (!r.GetBlobIntoTaskMem(&h, &hn, kMaxResponseBlob)) return RPC_E_SERVERFAULT;
    // The header block is already allocated by now, so it is freed before failing; otherwise it
    // would leak.
    if (!r.GetBlobIntoTaskMem(&c, &cn, kMaxResponseBlob)) {
      CoTaskMemFree(h);
      return RPC_E_SERVERFAULT;
    }
    *header = static_cast<unsigned char*>(h);
    *content = static_cast<unsigned char*>(c);
    *header_length = static_cast<std::int32_t>(hn);
    *content_length = static_cast<std::int32_t>(cn);
    return S_OK;
  }
  HRESULT GetCurrentDownloadStatus(double* ratio) override {
    if (!ratio) return E_POINTER;
    ByteWriter w;
    // The ratio is an in-out value: it is sent in, and the server's value is read back only when
    // the call succeeded.
    w.PutRecord(*ratio);
    std::vector<std::uint8_t> out;
    // This goes over the shared connection, not LongCall, so it is answered while a DownloadFile
    // on the side channel is still waiting.
    HRESULT hr = Call(kGetCurrentDownloadStatus, w, &out, nullptr);
    ByteReader r(out.data(), out.size());
    if (SUCCEEDED(hr) && !r.GetRecord(ratio)) return RPC_E_SERVERFAULT;
    return hr;
  }
  HRESULT DownloadFile(std::string_view url, std::string_view file) override {
    ByteWriter w;
    w.PutString(url);
    w.PutString(file);
    return LongCall(kDownloadFile, w, nullptr, nullptr);
  }

 private:
  // A client connection serves one call at a time, so the calls that wait
  // on the network go over a connection of their own: GetCurrentDownloadStatus
  // from another thread is then answered while DownloadFile runs.
  HRESULT LongCall(std::uint32_t slot, ByteWriter& in, std::vector<std::uint8_t>* out,
                   std::vector<UniqueFd>* fds) {
    RemoteObject* channel = LongCallChannel();
    // Without a side channel the call falls back to the shared connection, where it still works
    // but holds up other calls on it.
    return channel ? channel->Invoke(IID_IHttpHandle, slot, in, out, fds) : Call(slot, in, out, fds);
  }

  RemoteObject* LongCallChannel() {
    // The lock makes concurrent first calls from several threads build only one side channel.
    std::lock_guard lock(channel_mu_);
    if (!channel_) {
      std::shared_ptr<ClientBus> bus = ClientBus::Connect();
      // Nothing is cached on failure, so the next long call tries to connect again.
      if (!bus) return nullptr;
      auto side = std::make_unique<RemoteObject>(bus, remote().peer(), remote().path());
      // The side reference is the server's own: dropped when `side` goes.
      // QueryInterface fails only when the object or its server is gone.
      if (side->QueryInterface(IID_IHttpHandle) != S_OK) return nullptr;
      // A download of a large file may take longer than an ordinary call;
      // the request's own time-out (or none) bounds it, not the transport.
      side->SetOwnCallTimeout(std::chrono::hours(24));
      channel_ = std::move(side);
    }
    // The channel lives as long as the proxy; its remote reference is released when the proxy is
    // destroyed.
    return channel_.get();
  }

  std::mutex channel_mu_;
  std::unique_ptr<RemoteObject> channel_;
};

class HttpHandleStub : public InterfaceStub {
 public:
  // The stub holds its own reference on the handle for its whole life and releases it in the
  // destructor.
  HttpHandleStub(IHttpHandle* handle, ObjectServer& server) : handle_(handle), server_(server) {
    handle_->AddRef();
  }
  ~HttpHandleStub() override { handle_->Release(); }

  // Every branch either replies at once or hands `reply` on to a method that replies later. The
  // quick calls are answered on the calling thread; the three network calls go through OffLoop.
  void Invoke(std::uint32_t slot, ByteReader& in, Reply reply) override {
    switch (slot) {
      case kSetProxy: return reply(ServeSetProxy(in), ByteWriter{});
      case kDisconnect: return reply(handle_->Disconnect(), ByteWriter{});
      case kSetCandidateURLs: return ServeCandidates(in, std::move(reply));
      case kUrlCourier: return ServeRequest(in, std::move(reply));
      case kGetCurrentDownloadStatus: {
        double ratio = 0;
        if (!in.GetRecord(&ratio)) return reply(E_INVALIDARG, ByteWriter{});
        HRESULT hr = handle_->GetCurrentDownloadStatus(&ratio);
        ByteWriter out;
        out.PutRecord(ratio);
        return reply(hr, std::move(out));
      }
      case kDownloadFile: return ServeDownload(in, std::move(reply));
      default: return reply(E_NOTIMPL, ByteWriter{});
    }
  }

 private:
  struct Result {
    // Stays E_FAIL until the work sets it, so a work function that returns early still replies
    // with a failure.
    HRESULT hr = E_FAIL;
    ByteWriter out;
  };

  HRESULT ServeSetProxy(ByteReader& in) {
    std::int32_t type = 0, port = 0;
    std::string proxy, user, password;
    if (!in.GetI32(&type) || !in.GetString(&proxy) || !in.GetI32(&port) || !in.GetString(&user) ||
        !in.GetString(&password))
      return E_INVALIDARG;
    return handle_->SetProxy(static_cast<std::int16_t>(type), proxy, static_cast<std::int16_t>(port), user,
                             password);
  }

  // Runs `work` (which fills a Result) off the loop thread and replies with it.
  void OffLoop(std::function<void(IHttpHandle*, Result*)> work, Reply reply) {
    // The result is shared by the work and the completion, which may run on different threads. The
    // extra reference keeps the handle alive even if the stub is destroyed while the work runs.
    auto result = std::make_shared<Result>();
    IHttpHandle* h = handle_;
    h->AddRef();
    server_.RunBlocking([h, result, work = std::move(work)] { work(h, result.get()); },
                        [h, result, reply = std::move(reply)] {
                          // The reply and the release happen together in the completion, after the
                          // work has filled `result`.
                          reply(result->hr, std::move(result->out));
                          h->Release();
                        });
  }

  void ServeCandidates(ByteReader& in, Reply reply) {
    std::uint32_t n = 0;
    // The count is checked against the limit before `servers` is sized from it.
    if (!in.GetU32(&n) || n > kMaxCandidatesOnWire) return reply(E_INVALIDARG, ByteWriter{});
    std::vector<std::string> servers(n);
    for (auto& s : servers)
      if (!in.GetString(&s)) return reply(E_INVALIDARG, ByteWriter{});
    OffLoop(
        [servers = std::move(servers)](IHttpHandle* h, Result* r) {
          std::string fastest;
          r->hr = h->SetCandidateURLs(servers, &fastest);
          if (r->hr == S_OK) r->out.PutString(fastest);
        },
        std::move(reply));
  }

  void ServeRequest(ByteReader& in, Reply reply) {
    std::string url, post;
    std::int32_t method = 0, timeout = 0;
    if (!in.GetString(&url) || !in.GetI32(&method) || !in.GetI32(&timeout) || !in.GetString(&post))
      return reply(E_INVALIDARG, ByteWriter{});
    OffLoop(
        [url = std::move(url), post = std::move(post), method, timeout](IHttpHandle* h, Result* r) {
          unsigned char *header = nullptr, *content = nullptr;
          std::int32_t hn = 0, cn = 0;
          std::int16_t code = 0;
          r->hr = h->UrlCourier(url, static_cast<std::int16_t>(method), timeout, post, &header, &hn, &code,
                                &content, &cn);
          // The code is written even on failure so the proxy can always report it. The blobs
          // follow only on S_OK, and a failure to append them turns the result into E_OUTOFMEMORY.
          r->out.PutI32(code);
          if (r->hr == S_OK) {
            bool ok = r->out.PutBlob(header, static_cast<std::size_t>(hn)) &&
                      r->out.PutBlob(content, static_cast<std::size_t>(cn));
            if (!ok) r->hr = E_OUTOFMEMORY;
          }
          // Both buffers are freed here whether or not the call succeeded, since by then their
          // bytes have been copied into `out`.
          CoTaskMemFree(header);
          CoTaskMemFree(content);
        },
        std::move(reply));
  }

  void ServeDownload(ByteReader& in, Reply reply) {
    std::string url, file;
    if (!in.GetString(&url) || !in.GetString(&file)) return reply(E_INVALIDARG, ByteWriter{});
    OffLoop([url = std::move(url), file = std::move(file)](IHttpHandle* h,
                                                           Result* r) { r->hr = h->DownloadFile(url, file); },
            std::move(reply));
  }

  IHttpHandle* handle_;
  ObjectServer& server_;
};

}  // namespace

void RegisterHttpInterfaces() {
  RegisterProxyMaker(IID_IHttpHandle, [](std::unique_ptr<RemoteObject> remote) -> IUnknown* {
    // The cast goes through IHttpHandle, so the returned IUnknown belongs to the interface the
    // proxy implements.
    return static_cast<IHttpHandle*>(new HttpHandleProxy(std::move(remote)));
  });
  // The stub takes `itf` as the object's IHttpHandle; the string argument is not used.
  RegisterStubMaker(IID_IHttpHandle, [](IUnknown* itf, ObjectServer& s, const std::string&) {
    return std::unique_ptr<InterfaceStub>(new HttpHandleStub(static_cast<IHttpHandle*>(itf), s));
  });
}

}  // namespace zv::ipc
