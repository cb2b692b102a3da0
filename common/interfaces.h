// The interfaces of the service's classes. Method order is the slot order
// that proxies and stubs follow. Text parameters are UTF-8 (the BSTR side);
// a null BSTR arrives as the empty text. Arrays returned through `**`
// parameters are allocated with CoTaskMemAlloc and freed by the caller.
#pragma once

#include <string_view>
#include <vector>

#include "com/unknown.h"
#include "common/records.h"

namespace zv {

class IZvDBUtil : public IUnknown {
 public:
  virtual HRESULT Init() = 0;
  virtual HRESULT GetSongInfo(std::string_view path, MusicInfo* pInfo) = 0;
  virtual HRESULT GetSongInfobyID(I4 songid, MusicInfo* pInfo) = 0;
  virtual HRESULT InsertSong(std::string_view path, int status) = 0;
  virtual HRESULT SetVisitedSign(std::string_view path, UI1 bVisited) = 0;
  virtual HRESULT UpdateSongInfo(std::string_view path, const MusicInfo& info, const MusicFP& fp) = 0;
  virtual HRESULT DeleteSong(std::string_view path) = 0;
  virtual HRESULT IsSongExisted(UI4 sig1, UI4 sig2) = 0;
  virtual HRESULT GetSongFP(std::string_view path, MusicFP* pfp) = 0;
  virtual HRESULT GetOldSongList(MusicInfo** infos, int* nCount) = 0;
  virtual HRESULT RemoveAll() = 0;
  virtual HRESULT SaveSongInfoAndDisplay(std::string_view path, const MusicInfo& info, int* pID) = 0;
  virtual HRESULT SetSongStatus(std::string_view path, int status) = 0;
  virtual HRESULT GetWaitingSongList(InitTaskInfo** infos, int* pCount) = 0;
  virtual HRESULT InserTaskList(const InitTaskInfo* infos, int nCount) = 0;
  virtual HRESULT UpdateSongStatus(I4 nOldStatus, I4 nNewStatus) = 0;
  virtual HRESULT ClearWaitingSongs() = 0;
};

class IZvRecAgent : public IUnknown {
 public:
  virtual HRESULT BeginRecognize(std::string_view Param) = 0;
  virtual HRESULT EndRecognize(std::string_view src) = 0;
  virtual HRESULT GetRecData(RecoTagInfo** infos, int* nCount) = 0;
  virtual HRESULT SetRecData(const RecoTagInfo* infos, int nCount) = 0;
  virtual HRESULT SynBeginRecognize(RecoTagInfo* pInfo) = 0;
  virtual HRESULT SynEndRecognize(std::string_view src) = 0;
};

// Outgoing interface of the agent's connection point. The service never calls it.
class ICallback : public IUnknown {
 public:
  virtual HRESULT OnRecognize(std::string_view path, std::string_view info, I4 nResult) = 0;
};

struct CONNECTDATA {
  IUnknown* pUnk;  // not owned by the receiver of an enumeration
  UI4 dwCookie;
};

class IConnectionPoint : public IUnknown {
 public:
  virtual HRESULT GetConnectionInterface(IID* piid) = 0;
  // Fails with CONNECT_E_CANNOTCONNECT when `sink` does not give the
  // outgoing interface.
  virtual HRESULT Advise(IUnknown* sink, UI4* pdwCookie) = 0;
  virtual HRESULT Unadvise(UI4 dwCookie) = 0;
  virtual HRESULT EnumConnections(std::vector<CONNECTDATA>* connections) = 0;
};

class IConnectionPointContainer : public IUnknown {
 public:
  virtual HRESULT FindConnectionPoint(const IID& iid, IConnectionPoint** ppCP) = 0;
};

}  // namespace zv
