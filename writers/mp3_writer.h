// CMp3Writer: turns 16-bit PCM into an MP3 file. PCM is staged in one
// buffer of exactly one encoder chunk and encoded as soon as it is full, so
// memory stays constant whatever the length of the stream. End flushes the
// encoder, appends the 128-byte ID3v1 tag and, for VBR and ABR, patches the
// encoder's information tag into the finished file.
//
// Use: construct; SetOptionBinary(MP3_OPT_SETTINGS, ...); optionally
// SetOptionBinary(MP3_OPT_ID3V1, ...); SetOutputFileName; Start; Write any
// number of times; End. One thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "writers/be_encoder/be_encoder.h"
#include "writers/writer.h"

namespace zv {

enum _MPEG_VERSION : int { MPEG_VERSION_1 = 0, MPEG_VERSION_2 = 1, MPEG_VERSION_2_5 = 2 };

// Bit-rate modes of Mp3Settings::nMode.
inline constexpr std::int32_t MP3_MODE_VBR = 0;
inline constexpr std::int32_t MP3_MODE_CBR = 1;
inline constexpr std::int32_t MP3_MODE_ABR = 2;

// The encoding settings, exchanged whole (24 bytes, little-endian) through
// MP3_OPT_SETTINGS.
struct Mp3Settings {
  std::int32_t nSampleRate;   // wanted output rate in Hz; -1 or 0: the input rate
  std::uint16_t wReserved;    // not read (store 0)
  std::uint16_t nQuality;     // encoder quality, 0 best .. 9 fastest
  std::int32_t nMode;         // MP3_MODE_*
  std::int32_t nVersion;      // _MPEG_VERSION
  std::int32_t nBitrate;      // kbit/s: CBR rate, VBR minimum, ABR mean
  std::int32_t nMaxBitrate;   // kbit/s: VBR maximum
};
static_assert(sizeof(Mp3Settings) == 24);
static_assert(offsetof(Mp3Settings, nQuality) == 6 && offsetof(Mp3Settings, nMode) == 8 &&
              offsetof(Mp3Settings, nVersion) == 12 && offsetof(Mp3Settings, nBitrate) == 16 &&
              offsetof(Mp3Settings, nMaxBitrate) == 20);

class ZV_WRITERS_API CMp3Writer : public CWriter {
 public:
  CMp3Writer();
  // Releases the encoder stream and buffers; a file left open stays unfinished.
  ~CMp3Writer();
  // Copies the configuration (file name, media type, tags, settings); the
  // running stream, its file and its buffers stay with their writer.
  CMp3Writer& operator=(const CMp3Writer& other);

  // CWriter's check, and 1 or 2 channels of 16-bit samples at a known rate.
  bool CheckMediaType(_AMMediaType* pmt);
  // Opens the file and the encoder stream. WRITER_E_MEDIATYPE for a type
  // CheckMediaType refuses, WRITER_E_ENCODERINIT for an unknown mode or MPEG
  // version or a refused configuration, WRITER_E_OPENFILE. On any failure
  // no file is left behind.
  int Start(_AMMediaType* pmt);
  // Stages and encodes PCM; the time stamp is not used. Returns the first
  // failure of an encoder chunk or of the file.
  int Write(unsigned char* pData, unsigned int nLength, std::int64_t llTime);
  // Encodes the rest, flushes, appends the tag and closes the file. On a
  // failure the incomplete file is deleted.
  int End();

  void SetOptionBinary(int nId, void* pData, unsigned int nLength);
  unsigned int GetOptionBinary(int nId, void* pData);

 protected:
  // The lowest rate of the version's row that is at least `rate`; the row's
  // highest for larger rates; 0 for an unknown version.
  unsigned long SelSampleRate(_MPEG_VERSION version, unsigned long rate);
  int WriteFrame(unsigned char* pData, unsigned int nBytes, tWAVEFORMATEX* pwfx);
  void CopyID3v1();
  int WriteID3v2();

 private:
  void FillConfig(BE_CONFIG* cfg, const WAVEFORMATEX& wfx);
  void CloseStream();
  void FreeBuffers();
  int Fail(int result);  // closes everything, deletes the file, returns `result`

  unsigned char m_ID3v1[128];
  unsigned char m_ID3v2[10];
  HBE_STREAM m_hbeStream;
  Mp3Settings m_Settings;
  int m_nChunkSize;
  int m_nFill;
  int m_nOutBufferSize;
  unsigned char* m_pStaging;
  unsigned char* m_pOutBuffer;  // one encoder call's output
};

}  // namespace zv
