// ZvDBUtil: the service's song history database, one row per song file keyed
// by its full path, in the SQLite file <home>/Data/my.dat. Every call opens
// its own connection, so objects may be used from several threads and
// processes at once; SQLite's file locking (WAL, with a busy time-out)
// keeps them apart. Failures are logged on the db channel.
#pragma once

#include <mutex>
#include <string>

#include "com/unknown.h"
#include "common/interfaces.h"

namespace zv {

// How long a call waits for another connection's write lock before failing.
inline constexpr int kDefaultBusyTimeoutMs = 5000;

class ZvDBUtil final : public IZvDBUtil, public RefCounted {
 public:
  // No database until Init finds the home directory.
  ZvDBUtil() = default;
  // Works on `db_path` from the start; Init still replaces it with the
  // installation's database.
  explicit ZvDBUtil(std::string db_path, int busy_timeout_ms = kDefaultBusyTimeoutMs);

  HRESULT QueryInterface(const IID& iid, void** ppv) override;
  std::uint32_t AddRef() override { return AddRefImpl(); }
  std::uint32_t Release() override { return ReleaseImpl(); }

  // S_OK with the database path set from the home directory; S_FALSE (path
  // unchanged) when the home is unknown.
  HRESULT Init() override;
  // S_OK and the row mapped into *pInfo; S_FALSE (untouched) when no row.
  HRESULT GetSongInfo(std::string_view path, MusicInfo* pInfo) override;
  HRESULT GetSongInfobyID(I4 songid, MusicInfo* pInfo) override;
  // Records a new song in `status`, or only sets the status of an existing
  // row. A path that does not fit a record's path field is refused.
  HRESULT InsertSong(std::string_view path, int status) override;
  HRESULT SetVisitedSign(std::string_view path, UI1 bVisited) override;
  HRESULT UpdateSongInfo(std::string_view path, const MusicInfo& info, const MusicFP& fp) override;
  HRESULT DeleteSong(std::string_view path) override;
  // S_OK when a row carries this signature, S_FALSE when none does.
  HRESULT IsSongExisted(UI4 sig1, UI4 sig2) override;
  HRESULT GetSongFP(std::string_view path, MusicFP* pfp) override;
  // The newest *nCount songs (all songs when *nCount < 1) in a new
  // CoTaskMemAlloc array; *nCount becomes the number returned. S_FALSE and
  // *nCount = 0 when the table is empty.
  HRESULT GetOldSongList(MusicInfo** infos, int* nCount) override;
  HRESULT RemoveAll() override;
  HRESULT SaveSongInfoAndDisplay(std::string_view path, const MusicInfo& info, int* pID) override;
  HRESULT SetSongStatus(std::string_view path, int status) override;
  // The songs waiting for recognition (state 0) in a new CoTaskMemAlloc
  // array; S_FALSE, *infos null and *pCount 0 when there are none.
  HRESULT GetWaitingSongList(InitTaskInfo** infos, int* pCount) override;
  // Records each task as waiting, in one transaction: a new path gets a row,
  // a known one goes back to waiting, an empty one is skipped. A failure
  // stops the batch at that record and keeps the records before it.
  HRESULT InserTaskList(const InitTaskInfo* infos, int nCount) override;
  HRESULT UpdateSongStatus(I4 nOldStatus, I4 nNewStatus) override;
  // Deletes the rows waiting for recognition, fetched or not (states 0, 10).
  HRESULT ClearWaitingSongs() override;

  std::string DatabasePath() const;

 private:
  ~ZvDBUtil() override = default;

  mutable std::mutex mu_;
  std::string path_;
  int busy_timeout_ms_ = kDefaultBusyTimeoutMs;
};

// Class factory entry: a new ZvDBUtil giving `iid` (IUnknown or IZvDBUtil).
HRESULT CreateZvDBUtil(const IID& iid, void** ppv);

}  // namespace zv
