/*
 * Helpers that create, inspect, deep-copy and free AM_MEDIA_TYPE records whose format block lives
 * in COM task memory. MakePcmMediaType and CopyMediaType allocate the block with CoTaskMemAlloc,
 * and FreeMediaType releases it, drops pUnk and zeroes the record, so a freed record holds neither
 * a block nor a reference.
 */
#include "writers/media_type.h"

#include <cstring>

#include "com/task_mem.h"

namespace zv {

const WAVEFORMATEX* WaveFormatOf(const AM_MEDIA_TYPE* mt) {
  if (!mt || !(mt->formattype == FORMAT_WaveFormatEx)) return nullptr;
  if (!mt->pbFormat || mt->cbFormat < sizeof(WAVEFORMATEX)) return nullptr;
  return reinterpret_cast<const WAVEFORMATEX*>(mt->pbFormat);
}

bool CopyMediaType(AM_MEDIA_TYPE* dst, const AM_MEDIA_TYPE* src) {
  *dst = *src;
  dst->pbFormat = nullptr;
  dst->cbFormat = 0;
  dst->pUnk = nullptr;
  if (src->cbFormat != 0 && src->pbFormat) {
    dst->pbFormat = static_cast<std::uint8_t*>(CoTaskMemAlloc(src->cbFormat));
    if (!dst->pbFormat) {
      std::memset(dst, 0, sizeof *dst);
      return false;
    }
    std::memcpy(dst->pbFormat, src->pbFormat, src->cbFormat);
    dst->cbFormat = src->cbFormat;
  }
  if (src->pUnk) {
    dst->pUnk = src->pUnk;
    dst->pUnk->AddRef();
  }
  return true;
}

void FreeMediaType(AM_MEDIA_TYPE* mt) {
  if (!mt) return;
  CoTaskMemFree(mt->pbFormat);
  if (mt->pUnk) mt->pUnk->Release();
  std::memset(mt, 0, sizeof *mt);
}

bool MakePcmMediaType(AM_MEDIA_TYPE* mt, std::uint32_t sample_rate, std::uint16_t channels,
                      std::uint16_t bits_per_sample) {
  std::memset(mt, 0, sizeof *mt);
  auto* wfx = static_cast<WAVEFORMATEX*>(CoTaskMemAlloc(sizeof(WAVEFORMATEX)));
  if (!wfx) return false;
  // Bytes per sample frame: for 2 channels of 16 bits, 2*16/8 = 4, and at 44100 Hz nAvgBytesPerSec
  // becomes 44100*4 = 176400.
  const std::uint16_t block = static_cast<std::uint16_t>(channels * bits_per_sample / 8);
  *wfx = WAVEFORMATEX{WAVE_FORMAT_PCM, channels, sample_rate, sample_rate * block, block,
                      bits_per_sample, 0};
  mt->majortype = MEDIATYPE_Audio;
  mt->subtype = MEDIASUBTYPE_PCM;
  mt->formattype = FORMAT_WaveFormatEx;
  mt->lSampleSize = block;
  mt->cbFormat = sizeof(WAVEFORMATEX);
  mt->pbFormat = reinterpret_cast<std::uint8_t*>(wfx);
  return true;
}

}  // namespace zv
