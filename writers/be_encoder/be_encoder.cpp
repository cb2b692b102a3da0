/*
 * Puts a BladeEnc-style encoder interface on top of libmp3lame. beInitStream checks a BE_CONFIG
 * record, creates and configures a LAME encoder, works out the chunk size and a worst-case output
 * buffer, and stores the stream in a process-wide handle table. beEncodeChunk and beDeinitStream
 * look the stream up and encode or flush it; when the header flag is on, the flush also captures
 * the information-tag frame. beCloseStream removes the stream and moves that tag into a
 * thread-local slot, and beWriteInfoTag takes the tag from the slot and writes it over the first
 * MPEG frame of the finished file. The calls must come in the order init, encode, deinit, close,
 * write tag, all on one thread.
 */
#include "writers/be_encoder/be_encoder.h"

#include <lame/lame.h>

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace zv {

namespace {

// Owns its LAME handle, so removing a stream from the table and letting it go out of scope also
// closes the encoder.
struct Stream {
  lame_t gfp = nullptr;
  int channels = 0;
  std::uint32_t samples_per_chunk = 0;
  std::uint32_t buffer_size = 0;
  std::vector<std::uint8_t> info_tag;  // filled by the flush when the stream has one

  ~Stream() {
    if (gfp) lame_close(gfp);
  }
};

class StreamTable {
 public:
  // Handles count upward, skipping 0 and any handle still in use. At most 0xFFFF streams can be
  // open at once, so the loop always finds a free value; a full table returns 0, which callers
  // report as no more handles.
  HBE_STREAM Add(std::unique_ptr<Stream> s) {
    std::lock_guard lk(mu_);
    if (streams_.size() >= 0xFFFF) return 0;
    do {
      ++next_;
    } while (next_ == 0 || streams_.count(next_));
    streams_.emplace(next_, std::move(s));
    return next_;
  }
  // The stream stays valid until Remove; one caller drives a stream at a time.
  Stream* Find(HBE_STREAM h) {
    std::lock_guard lk(mu_);
    auto it = streams_.find(h);
    return it == streams_.end() ? nullptr : it->second.get();
  }
  // Ownership goes to the caller, so the stream and its encoder are destroyed after the lock is
  // released.
  std::unique_ptr<Stream> Remove(HBE_STREAM h) {
    std::lock_guard lk(mu_);
    auto it = streams_.find(h);
    if (it == streams_.end()) return nullptr;
    auto s = std::move(it->second);
    streams_.erase(it);
    return s;
  }

 private:
  std::mutex mu_;
  HBE_STREAM next_ = 0;
  std::unordered_map<HBE_STREAM, std::unique_ptr<Stream>> streams_;
};

// A function-local static, built once on first use even when several threads call it at the same
// time.
StreamTable& Streams() {
  static StreamTable t;
  return t;
}

// The information tag of the stream this thread closed last.
thread_local std::vector<std::uint8_t> t_last_closed_tag;

// Installed as LAME's error, debug and message callback, so the library prints nothing.
void Quiet(const char*, va_list) {}

// Applies the record to a fresh encoder; false when a value is out of range.
bool Configure(lame_t gfp, const BE_CONFIG& cfg, int channels) {
  const auto& c = cfg.format.LHV1;
  // The ok chain short-circuits, so once a setting is refused the later checked setters do not
  // run. The flag setters below run regardless, and their results are not checked.
  bool ok = lame_set_in_samplerate(gfp, static_cast<int>(c.dwSampleRate)) == 0 &&
            lame_set_num_channels(gfp, channels) == 0 &&
            lame_set_out_samplerate(gfp, static_cast<int>(c.dwReSampleRate)) == 0;
  // Only mono and joint stereo get their own LAME modes; stereo and dual channel both map to
  // STEREO.
  MPEG_mode mode = c.nMode == BE_MP3_MODE_MONO      ? MONO
                   : c.nMode == BE_MP3_MODE_JSTEREO ? JOINT_STEREO
                                                    : STEREO;
  ok = ok && lame_set_mode(gfp, mode) == 0;
  if (c.nQuality <= 9) ok = ok && lame_set_quality(gfp, c.nQuality) == 0;
  lame_set_copyright(gfp, c.bCopyright != 0);
  lame_set_original(gfp, c.bOriginal != 0);
  lame_set_error_protection(gfp, c.bCRC != 0);
  lame_set_extension(gfp, c.bPrivate != 0);
  lame_set_strict_ISO(gfp, c.bStrictIso != 0);
  lame_set_disable_reservoir(gfp, c.bNoRes != 0);
  lame_set_emphasis(gfp, static_cast<int>(c.dwEmphasis));
  lame_set_bWriteVbrTag(gfp, c.bWriteVBRHeader != 0);
  lame_set_write_id3tag_automatic(gfp, 0);  // the caller appends its own tag

  // With VBR off, dwBitrate is the CBR rate. With dwVbrAbr_bps set, the mean is given in bit/s and
  // converted, so 128000 becomes 128 kbit/s. Otherwise the mode is VBR with a quality from 0 to 9,
  // checked here so that 12 is refused; a zero dwBitrate or dwMaxBitrate leaves that limit unset.
  if (!c.bEnableVBR) {
    ok = ok && lame_set_VBR(gfp, vbr_off) == 0 && lame_set_brate(gfp, static_cast<int>(c.dwBitrate)) == 0;
  } else if (c.dwVbrAbr_bps != 0) {
    ok = ok && lame_set_VBR(gfp, vbr_abr) == 0 &&
         lame_set_VBR_mean_bitrate_kbps(gfp, static_cast<int>(c.dwVbrAbr_bps / 1000)) == 0;
  } else {
    ok = ok && lame_set_VBR(gfp, vbr_default) == 0 && c.nVBRQuality >= 0 && c.nVBRQuality <= 9 &&
         lame_set_VBR_q(gfp, c.nVBRQuality) == 0;
    if (c.dwBitrate) ok = ok && lame_set_VBR_min_bitrate_kbps(gfp, static_cast<int>(c.dwBitrate)) == 0;
    if (c.dwMaxBitrate) ok = ok && lame_set_VBR_max_bitrate_kbps(gfp, static_cast<int>(c.dwMaxBitrate)) == 0;
  }
  return ok;
}

// Offset of the first MPEG frame: after a leading ID3v2 tag, if any.
long FirstFrameOffset(std::FILE* f) {
  unsigned char h[10];
  if (std::fread(h, 1, sizeof h, f) != sizeof h) return 0;
  if (h[0] != 'I' || h[1] != 'D' || h[2] != '3') return 0;
  // The ID3v2 size is syncsafe, 7 bits from each of four bytes. Bytes 00 00 00 04 give 4, so the
  // first frame starts at 10 + 4 = 14. Flag bit 0x10 marks a footer, which adds another 10 bytes.
  long size = (long{h[6] & 0x7F} << 21) | (long{h[7] & 0x7F} << 14) | (long{h[8] & 0x7F} << 7) | (h[9] & 0x7F);
  return 10 + size + ((h[5] & 0x10) ? 10 : 0);
}

BE_ERR WriteTagInto(const std::vector<std::uint8_t>& tag, const char* path) {
  // A stream without a tag (CBR here) succeeds without opening the file.
  if (tag.empty()) return BE_ERR_SUCCESSFUL;
  if (!path) return BE_ERR_FILE_IO;
  // The file is opened in "r+b" mode so it is not truncated: the tag replaces bytes of the same
  // length in place.
  std::FILE* f = std::fopen(path, "r+b");
  if (!f) return BE_ERR_FILE_IO;
  long at = FirstFrameOffset(f);
  unsigned char sync[2] = {0, 0};
  // The tag is written only where an MPEG sync word is found (eleven set bits), so a file that is
  // not MP3 is left untouched and the call returns BE_ERR_FILE_IO.
  bool ok = std::fseek(f, at, SEEK_SET) == 0 && std::fread(sync, 1, 2, f) == 2 &&
            sync[0] == 0xFF && (sync[1] & 0xE0) == 0xE0;  // the placeholder frame is there
  ok = ok && std::fseek(f, at, SEEK_SET) == 0 && std::fwrite(tag.data(), 1, tag.size(), f) == tag.size();
  // The fclose result is included in the outcome, so a failed final write is still reported.
  ok = (std::fclose(f) == 0) && ok;
  return ok ? BE_ERR_SUCCESSFUL : BE_ERR_FILE_IO;
}

}  // namespace

BE_ERR beInitStream(const BE_CONFIG* pbeConfig, std::uint32_t* dwSamples, std::uint32_t* dwBufferSize,
                    HBE_STREAM* phbeStream) {
  // *phbeStream is written only on success, so a failed call leaves the caller's handle as it was.
  if (!pbeConfig || !dwSamples || !dwBufferSize || !phbeStream) return BE_ERR_INVALID_FORMAT_PARAMETERS;
  const auto& c = pbeConfig->format.LHV1;
  if (pbeConfig->dwConfig != BE_CONFIG_LAME || c.dwStructVersion < 1 || c.dwStructSize < sizeof(BE_CONFIG))
    return BE_ERR_INVALID_FORMAT;
  if (c.dwSampleRate == 0) return BE_ERR_INVALID_FORMAT_PARAMETERS;

  auto s = std::make_unique<Stream>();
  s->channels = c.nMode == BE_MP3_MODE_MONO ? 1 : 2;
  s->gfp = lame_init();
  if (!s->gfp) return BE_ERR_NO_MORE_HANDLES;
  lame_set_errorf(s->gfp, Quiet);
  lame_set_debugf(s->gfp, Quiet);
  lame_set_msgf(s->gfp, Quiet);
  // On any failure from here on, the unique_ptr destroys the stream, and its destructor closes the
  // encoder.
  if (!Configure(s->gfp, *pbeConfig, s->channels) || lame_init_params(s->gfp) < 0)
    return BE_ERR_INVALID_FORMAT_PARAMETERS;

  // This is LAME's frame size: 1152 samples per channel for MPEG-1 and 576 for MPEG-2.
  s->samples_per_chunk = static_cast<std::uint32_t>(lame_get_framesize(s->gfp));
  // Worst case of one call: 1.25 bytes per output sample plus 7200, where
  // resampling may turn one input sample into several output samples.
  const std::uint64_t out_rate = static_cast<std::uint64_t>(lame_get_out_samplerate(s->gfp));
  // Worked in 64 bits. From 48000 to 44100 Hz: ceil(1152*44100/48000) = 1059, plus 1 gives 1060,
  // then 1060*5/4 + 7200 = 8525 bytes. At equal rates: 1153*5/4 + 7200 = 8641.
  const std::uint64_t out_samples = (s->samples_per_chunk * out_rate + c.dwSampleRate - 1) / c.dwSampleRate + 1;
  s->buffer_size = static_cast<std::uint32_t>(out_samples * 5 / 4 + 7200);

  // The values are copied before s is moved into the table.
  const std::uint32_t samples = s->samples_per_chunk, size = s->buffer_size;
  HBE_STREAM h = Streams().Add(std::move(s));
  if (h == 0) return BE_ERR_NO_MORE_HANDLES;
  *dwSamples = samples;
  *dwBufferSize = size;
  *phbeStream = h;
  return BE_ERR_SUCCESSFUL;
}

BE_ERR beEncodeChunk(HBE_STREAM hbeStream, std::uint32_t nSamples, const std::int16_t* pSamples,
                     std::uint8_t* pOutput, std::uint32_t* pdwOutput) {
  Stream* s = Streams().Find(hbeStream);
  if (!s) return BE_ERR_INVALID_HANDLE;
  if (!pOutput || !pdwOutput || (nSamples && !pSamples)) return BE_ERR_INVALID_FORMAT_PARAMETERS;
  // nSamples counts every channel, so 2304 stereo samples give 1152 frames per channel.
  const std::uint32_t frames = nSamples / static_cast<std::uint32_t>(s->channels);
  if (frames > s->samples_per_chunk) return BE_ERR_BUFFER_TOO_SMALL;
  *pdwOutput = 0;
  if (frames == 0) return BE_ERR_SUCCESSFUL;
  auto* pcm = const_cast<short*>(pSamples);  // the encoder only reads the samples
  const int size = static_cast<int>(s->buffer_size);
  // A mono stream passes the same buffer for both channel arguments.
  int n = s->channels == 2 ? lame_encode_buffer_interleaved(s->gfp, pcm, static_cast<int>(frames), pOutput, size)
                           : lame_encode_buffer(s->gfp, pcm, pcm, static_cast<int>(frames), pOutput, size);
  // LAME returns -1 when the output buffer is too small; any other negative value is reported as a
  // parameter error.
  if (n < 0) return n == -1 ? BE_ERR_BUFFER_TOO_SMALL : BE_ERR_INVALID_FORMAT_PARAMETERS;
  *pdwOutput = static_cast<std::uint32_t>(n);
  return BE_ERR_SUCCESSFUL;
}

BE_ERR beDeinitStream(HBE_STREAM hbeStream, std::uint8_t* pOutput, std::uint32_t* pdwOutput) {
  Stream* s = Streams().Find(hbeStream);
  if (!s) return BE_ERR_INVALID_HANDLE;
  if (!pOutput || !pdwOutput) return BE_ERR_INVALID_FORMAT_PARAMETERS;
  *pdwOutput = 0;
  // The stream stays in the table after the flush; only beCloseStream removes it.
  int n = lame_encode_flush(s->gfp, pOutput, static_cast<int>(BE_DEINIT_BUFFER_SIZE));
  if (n < 0) return BE_ERR_BUFFER_TOO_SMALL;
  *pdwOutput = static_cast<std::uint32_t>(n);
  if (lame_get_bWriteVbrTag(s->gfp)) {
    std::uint8_t frame[4096];  // far above the largest MPEG audio frame
    // The returned size is the size the tag needs, so the tag is kept only when it fit into the
    // buffer.
    std::size_t got = lame_get_lametag_frame(s->gfp, frame, sizeof frame);
    if (got <= sizeof frame) s->info_tag.assign(frame, frame + got);
  }
  return BE_ERR_SUCCESSFUL;
}

BE_ERR beCloseStream(HBE_STREAM hbeStream) {
  std::unique_ptr<Stream> s = Streams().Remove(hbeStream);
  if (!s) return BE_ERR_INVALID_HANDLE;
  // This replaces any tag the thread already held. A stream without a tag leaves an empty vector
  // there, so a later beWriteInfoTag(0, ...) writes nothing.
  t_last_closed_tag = std::move(s->info_tag);
  return BE_ERR_SUCCESSFUL;
}

BE_ERR beWriteInfoTag(HBE_STREAM hbeStream, const char* lpszFileName) {
  // Closing first makes this stream's tag the thread's latest tag.
  if (hbeStream != 0) {
    BE_ERR err = beCloseStream(hbeStream);
    if (err != BE_ERR_SUCCESSFUL) return err;
  }
  std::vector<std::uint8_t> tag = std::move(t_last_closed_tag);
  // The slot is cleared because a moved-from vector is not guaranteed to be empty; a second call
  // then writes nothing and still succeeds.
  t_last_closed_tag.clear();
  return WriteTagInto(tag, lpszFileName);
}

}  // namespace zv
