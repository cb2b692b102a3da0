// The fixed-size records that cross process boundaries. Their layout is part
// of the wire format and of the task file, so every size and offset is checked
// at compile time. Texts are NUL-terminated byte arrays; a text that fills
// its array has no terminator, so readers bound every copy by the array size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace zv {

using UI1 = std::uint8_t;
using I4 = std::int32_t;
using UI4 = std::uint32_t;

struct MusicInfo {
  char FileTitle[128];
  char FileArtist[128];
  char FileAlbum[256];
  char RecogTitle[128];
  char RecogArtist[128];
  char RecogAlbum[256];
  char comment[64];
  char infoProvider[128];
  char artisttype[32];
  char lang[32];
  char corp[128];
  char year[32];
  I4 songid;
  I4 artistid;
  I4 nKbps;
  UI4 unLength;
  UI1 bVisited;
  UI1 pad_[3];
  I4 status;
  char filepath[260];
  char filename[260];
  char filenewname[260];
  UI4 dwID;
};

struct MusicFP {
  UI4 fp[256];
  UI4 sig1;
  UI4 sig2;
};

struct InitTaskInfo {
  char filepath[260];
  I4 status;
  UI4 dwID;
};

struct RecoTagInfo {
  I4 songid;
  I4 artistid;
  char title[128];
  char artist[128];
  char album[256];
  char FileTitle[128];
  char FileArtist[128];
  char FileAlbum[256];
  char artisttype[32];
  char lang[32];
  char corp[128];
  char year[32];
  UI4 fp[256];
  UI4 sig1;
  UI4 sig2;
  char filepath[260];
  I4 bSuccess;
  I4 nKbps;
  UI4 unLength;
  char src[32];
  char infoProvider[128];
};

#define ZV_CHECK_FIELD(T, f, off) static_assert(offsetof(T, f) == (off), #T "." #f)

static_assert(sizeof(MusicInfo) == 2248);
ZV_CHECK_FIELD(MusicInfo, FileTitle, 0);
ZV_CHECK_FIELD(MusicInfo, FileArtist, 128);
ZV_CHECK_FIELD(MusicInfo, FileAlbum, 256);
ZV_CHECK_FIELD(MusicInfo, RecogTitle, 512);
ZV_CHECK_FIELD(MusicInfo, RecogArtist, 640);
ZV_CHECK_FIELD(MusicInfo, RecogAlbum, 768);
ZV_CHECK_FIELD(MusicInfo, comment, 1024);
ZV_CHECK_FIELD(MusicInfo, infoProvider, 1088);
ZV_CHECK_FIELD(MusicInfo, artisttype, 1216);
ZV_CHECK_FIELD(MusicInfo, lang, 1248);
ZV_CHECK_FIELD(MusicInfo, corp, 1280);
ZV_CHECK_FIELD(MusicInfo, year, 1408);
ZV_CHECK_FIELD(MusicInfo, songid, 1440);
ZV_CHECK_FIELD(MusicInfo, artistid, 1444);
ZV_CHECK_FIELD(MusicInfo, nKbps, 1448);
ZV_CHECK_FIELD(MusicInfo, unLength, 1452);
ZV_CHECK_FIELD(MusicInfo, bVisited, 1456);
ZV_CHECK_FIELD(MusicInfo, status, 1460);
ZV_CHECK_FIELD(MusicInfo, filepath, 1464);
ZV_CHECK_FIELD(MusicInfo, filename, 1724);
ZV_CHECK_FIELD(MusicInfo, filenewname, 1984);
ZV_CHECK_FIELD(MusicInfo, dwID, 2244);

static_assert(sizeof(MusicFP) == 1032);
ZV_CHECK_FIELD(MusicFP, fp, 0);
ZV_CHECK_FIELD(MusicFP, sig1, 1024);
ZV_CHECK_FIELD(MusicFP, sig2, 1028);

static_assert(sizeof(InitTaskInfo) == 268);
ZV_CHECK_FIELD(InitTaskInfo, filepath, 0);
ZV_CHECK_FIELD(InitTaskInfo, status, 260);
ZV_CHECK_FIELD(InitTaskInfo, dwID, 264);

static_assert(sizeof(RecoTagInfo) == 2720);
ZV_CHECK_FIELD(RecoTagInfo, songid, 0);
ZV_CHECK_FIELD(RecoTagInfo, artistid, 4);
ZV_CHECK_FIELD(RecoTagInfo, title, 8);
ZV_CHECK_FIELD(RecoTagInfo, artist, 136);
ZV_CHECK_FIELD(RecoTagInfo, album, 264);
ZV_CHECK_FIELD(RecoTagInfo, FileTitle, 520);
ZV_CHECK_FIELD(RecoTagInfo, FileArtist, 648);
ZV_CHECK_FIELD(RecoTagInfo, FileAlbum, 776);
ZV_CHECK_FIELD(RecoTagInfo, artisttype, 1032);
ZV_CHECK_FIELD(RecoTagInfo, lang, 1064);
ZV_CHECK_FIELD(RecoTagInfo, corp, 1096);
ZV_CHECK_FIELD(RecoTagInfo, year, 1224);
ZV_CHECK_FIELD(RecoTagInfo, fp, 1256);
ZV_CHECK_FIELD(RecoTagInfo, sig1, 2280);
ZV_CHECK_FIELD(RecoTagInfo, sig2, 2284);
ZV_CHECK_FIELD(RecoTagInfo, filepath, 2288);
ZV_CHECK_FIELD(RecoTagInfo, bSuccess, 2548);
ZV_CHECK_FIELD(RecoTagInfo, nKbps, 2552);
ZV_CHECK_FIELD(RecoTagInfo, unLength, 2556);
ZV_CHECK_FIELD(RecoTagInfo, src, 2560);
ZV_CHECK_FIELD(RecoTagInfo, infoProvider, 2592);

#undef ZV_CHECK_FIELD

// Records are plain bytes: they may be copied with memcpy and zero-filled.
static_assert(std::is_trivially_copyable_v<MusicInfo> && std::is_standard_layout_v<MusicInfo>);
static_assert(std::is_trivially_copyable_v<RecoTagInfo> && std::is_standard_layout_v<RecoTagInfo>);

// Size of every path field; a path that does not fit is refused, never cut.
inline constexpr std::size_t kMaxPath = 260;

}  // namespace zv
