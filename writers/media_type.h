// The media type of an audio stream as a producer hands it to a writer: the
// major type, the format type and a separately allocated format block (a
// WAVEFORMATEX for PCM). The block is allocated with CoTaskMemAlloc, so whoever
// holds a copy frees it with FreeMediaType.
#pragma once

#include <cstdint>

#include "com/unknown.h"
#include "common/guids.h"

namespace zv {

// Format tags of WAVEFORMATEX.
inline constexpr std::uint16_t WAVE_FORMAT_PCM = 1;

#pragma pack(push, 2)
// The 18-byte wave format block, laid out as the rest of the audio world
// expects it (no padding after cbSize).
struct tWAVEFORMATEX {
  std::uint16_t wFormatTag;
  std::uint16_t nChannels;
  std::uint32_t nSamplesPerSec;
  std::uint32_t nAvgBytesPerSec;
  std::uint16_t nBlockAlign;
  std::uint16_t wBitsPerSample;
  std::uint16_t cbSize;  // bytes of extra format data after the block
};
#pragma pack(pop)
using WAVEFORMATEX = tWAVEFORMATEX;
static_assert(sizeof(WAVEFORMATEX) == 18);

struct _AMMediaType {
  GUID majortype;
  GUID subtype;
  GUID formattype;
  std::uint32_t lSampleSize;   // bytes per sample frame; 0 when it varies
  std::uint32_t cbFormat;      // bytes at pbFormat
  std::uint8_t* pbFormat;      // CoTaskMemAlloc'ed, or null
  IUnknown* pUnk;              // optional; a copy holds a reference
};
using AM_MEDIA_TYPE = _AMMediaType;

inline constexpr GUID MEDIATYPE_Audio{0x73647561, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
inline constexpr GUID MEDIASUBTYPE_PCM{0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
inline constexpr GUID FORMAT_WaveFormatEx{0x05589F81, 0xC356, 0x11CE, {0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A}};

// The WAVEFORMATEX of `mt`, or null when its format type is another one or
// its format block is too short to hold one.
const WAVEFORMATEX* WaveFormatOf(const AM_MEDIA_TYPE* mt);

// Deep copy: `dst` gets its own format block and a reference on pUnk. `dst`
// must not hold a block (free it first). False, with `dst` zeroed, when the
// block cannot be allocated.
bool CopyMediaType(AM_MEDIA_TYPE* dst, const AM_MEDIA_TYPE* src);

// Frees the format block, releases pUnk and zeroes the record.
void FreeMediaType(AM_MEDIA_TYPE* mt);

// A 16-bit PCM media type with its own format block; free it with FreeMediaType.
// False when the block cannot be allocated.
bool MakePcmMediaType(AM_MEDIA_TYPE* mt, std::uint32_t sample_rate, std::uint16_t channels,
                      std::uint16_t bits_per_sample = 16);

}  // namespace zv
