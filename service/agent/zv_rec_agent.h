// ZvRecAgent: the service's recognition agent. Every object shares the
// process-wide state (queues, worker, task file); an object itself carries
// only its reference count and its ICallback connection point.
#pragma once

#include <mutex>

#include "com/connection_point.h"
#include "com/unknown.h"
#include "common/interfaces.h"

namespace zv {

class ZvRecAgent final : public IZvRecAgent, public IConnectionPointContainer, public RefCounted {
 public:
  ZvRecAgent() = default;

  HRESULT QueryInterface(const IID& iid, void** ppv) override;
  std::uint32_t AddRef() override { return AddRefImpl(); }
  std::uint32_t Release() override { return ReleaseImpl(); }

  // S_OK when tasks were queued, S_FALSE otherwise (bad parameter, no songs,
  // over the limit, declined, or the source was ended meanwhile).
  HRESULT BeginRecognize(std::string_view Param) override;
  // Cancels the queued and running work of a source; always S_OK.
  HRESULT EndRecognize(std::string_view src) override;
  // The task file as records (CoTaskMemAlloc); S_FALSE when unreadable.
  HRESULT GetRecData(RecoTagInfo** infos, int* nCount) override;
  // Rewrites the task file; S_FALSE when it cannot be written.
  HRESULT SetRecData(const RecoTagInfo* infos, int nCount) override;
  // Queues one file on the partner queue and waits for its own result:
  // title, artist, album and bSuccess are filled. S_FALSE at once when the
  // file is not a song. Several callers may wait at once.
  HRESULT SynBeginRecognize(RecoTagInfo* pInfo) override;
  // Cancels partner work and answers every waiting synchronous caller;
  // S_FALSE when no synchronous request was ever made.
  HRESULT SynEndRecognize(std::string_view src) override;

  HRESULT FindConnectionPoint(const IID& iid, IConnectionPoint** ppCP) override;

 private:
  ~ZvRecAgent() override = default;

  std::mutex cp_mu_;
  ComPtr<ConnectionPoint> cp_;
};

// Class factory entry: a new ZvRecAgent giving `iid` (IUnknown,
// IZvRecAgent or IConnectionPointContainer).
HRESULT CreateZvRecAgent(const IID& iid, void** ppv);

}  // namespace zv
