// A BladeEnc-style MP3 encoder interface over libmp3lame: a stream is opened
// with a BE_CONFIG record, fed 16-bit interleaved PCM chunk by chunk, flushed,
// and closed; for VBR and ABR streams the information tag (the first frame
// that tells players the frame count and the encoder delay) is written into
// the finished file afterwards.
//
// Input channels follow the mode: BE_MP3_MODE_MONO takes mono PCM, every other
// mode takes stereo PCM. All functions are safe to call from several threads
// on different streams.
#pragma once

#include <cstdint>

namespace zv {

using BE_ERR = std::uint32_t;
using HBE_STREAM = std::uint32_t;  // 0 is never a valid stream

inline constexpr BE_ERR BE_ERR_SUCCESSFUL = 0;
inline constexpr BE_ERR BE_ERR_INVALID_FORMAT = 1;             // not a LAME configuration
inline constexpr BE_ERR BE_ERR_INVALID_FORMAT_PARAMETERS = 2;  // the encoder refused the settings
inline constexpr BE_ERR BE_ERR_NO_MORE_HANDLES = 3;
inline constexpr BE_ERR BE_ERR_INVALID_HANDLE = 4;
inline constexpr BE_ERR BE_ERR_BUFFER_TOO_SMALL = 5;  // a chunk larger than the stream takes
inline constexpr BE_ERR BE_ERR_FILE_IO = 6;           // the information tag could not be written

inline constexpr std::uint32_t BE_CONFIG_LAME = 256;

// nMode
inline constexpr std::int32_t BE_MP3_MODE_STEREO = 0;
inline constexpr std::int32_t BE_MP3_MODE_JSTEREO = 1;
inline constexpr std::int32_t BE_MP3_MODE_DUALCHANNEL = 2;
inline constexpr std::int32_t BE_MP3_MODE_MONO = 3;

// dwMpegVersion (informative: the output rate decides the MPEG version)
inline constexpr std::uint32_t MPEG2 = 0;
inline constexpr std::uint32_t MPEG1 = 1;

// nPreset names the kind of configuration; the explicit fields below decide
// the encoding, so a preset never overrides what the caller filled in.
inline constexpr std::int32_t LQP_NOPRESET = -1;
inline constexpr std::int32_t LQP_NORMAL_QUALITY = 0;
inline constexpr std::int32_t LQP_R3MIX = 4;
inline constexpr std::int32_t LQP_ABR = 11;
inline constexpr std::int32_t LQP_CBR = 12;

// Bytes beDeinitStream may write.
inline constexpr std::uint32_t BE_DEINIT_BUFFER_SIZE = 7200;

struct BE_CONFIG {
  std::uint32_t dwConfig;  // BE_CONFIG_LAME
  struct {
    struct {
      std::uint32_t dwStructVersion;  // 1
      std::uint32_t dwStructSize;     // sizeof(BE_CONFIG)
      std::uint32_t dwSampleRate;     // input rate in Hz
      std::uint32_t dwReSampleRate;   // output rate in Hz; 0: the encoder's choice
      std::int32_t nMode;             // BE_MP3_MODE_*
      std::uint32_t dwBitrate;        // kbit/s: CBR rate, VBR minimum (0: none)
      std::uint32_t dwMaxBitrate;     // kbit/s: VBR maximum (0: none)
      std::int32_t nPreset;           // LQP_*
      std::uint32_t dwMpegVersion;    // MPEG1 or MPEG2
      std::uint32_t dwPsyModel;
      std::uint32_t dwEmphasis;       // 0 none, 1 50/15 ms, 3 CCITT
      std::int32_t bPrivate;
      std::int32_t bCRC;
      std::int32_t bCopyright;
      std::int32_t bOriginal;
      std::int32_t bWriteVBRHeader;   // reserve and later write the information tag
      std::int32_t bEnableVBR;        // VBR, or ABR when dwVbrAbr_bps is set
      std::int32_t nVBRQuality;       // 0 best .. 9
      std::uint32_t dwVbrAbr_bps;     // ABR mean rate in bit/s; 0: not ABR
      std::int32_t bNoRes;            // no bit reservoir
      std::int32_t bStrictIso;
      std::uint16_t nQuality;         // 0 best .. 9 fastest; larger values: the encoder's default
    } LHV1;
  } format;
};

// Opens a stream. On success `*dwSamples` is the number of samples per
// channel the stream takes in one beEncodeChunk call, `*dwBufferSize` the
// size of the output buffer that call needs, and `*phbeStream` the stream.
BE_ERR beInitStream(const BE_CONFIG* pbeConfig, std::uint32_t* dwSamples, std::uint32_t* dwBufferSize,
                    HBE_STREAM* phbeStream);

// Encodes `nSamples` 16-bit samples (all channels counted, at most
// dwSamples per channel) into `pOutput`, which holds dwBufferSize bytes;
// `*pdwOutput` is the number of MP3 bytes produced (often 0).
BE_ERR beEncodeChunk(HBE_STREAM hbeStream, std::uint32_t nSamples, const std::int16_t* pSamples,
                     std::uint8_t* pOutput, std::uint32_t* pdwOutput);

// Encodes what the stream still buffers; `pOutput` holds at least
// BE_DEINIT_BUFFER_SIZE bytes. The stream stays open until beCloseStream.
BE_ERR beDeinitStream(HBE_STREAM hbeStream, std::uint8_t* pOutput, std::uint32_t* pdwOutput);

// Releases the stream. Its information tag (if it has one) is kept for a
// following beWriteInfoTag(0, ...) on the same thread.
BE_ERR beCloseStream(HBE_STREAM hbeStream);

// Writes the information tag into the finished MP3 file `lpszFileName`, over
// the placeholder frame the stream began with (after a leading ID3v2 tag, if
// any). With hbeStream 0 the tag is that of the stream this thread closed
// last; with an open, flushed stream it is that stream's, and the stream is
// closed. A stream without an information tag writes nothing and succeeds.
BE_ERR beWriteInfoTag(HBE_STREAM hbeStream, const char* lpszFileName);

}  // namespace zv
