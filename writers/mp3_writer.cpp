/*
 * Feeds 16-bit PCM through a be_encoder stream into the base writer's file. Start validates the
 * media type and settings, opens the file and the encoder, and sizes a staging buffer of one
 * encoder chunk plus an output buffer for one encoder call. Write fills the staging buffer and
 * encodes each full chunk through WriteFrame. End encodes the partial tail, drains the encoder,
 * appends the ID3v1 tag, closes the file and, for non-CBR modes, has the encoder write its
 * information tag into the named file. Every failure path goes through Fail, which tears down the
 * stream, buffers, media type and file.
 */
#include "writers/mp3_writer.h"

#include <cstring>
#include <new>

namespace zv {

namespace {

// Rows are indexed by _MPEG_VERSION and ascend, which SelSampleRate relies on to return the first
// rate at or above the request.
constexpr unsigned long kRates[3][3] = {
    {32000, 44100, 48000},  // MPEG-1
    {16000, 22050, 24000},  // MPEG-2
    {8000, 11025, 12000},   // MPEG-2.5
};

constexpr unsigned char kDefaultGenre = 12;  // "Other"
constexpr std::uint32_t kDeinitBufferSize = 16384;

bool KnownMode(std::int32_t mode) { return mode == MP3_MODE_VBR || mode == MP3_MODE_CBR || mode == MP3_MODE_ABR; }
bool KnownVersion(std::int32_t v) { return v >= MPEG_VERSION_1 && v <= MPEG_VERSION_2_5; }

}  // namespace

CMp3Writer::CMp3Writer()
    : m_ID3v1{}, m_ID3v2{'I', 'D', '3', 3, 0, 0, 0, 0, 0, 0}, m_hbeStream(0), m_Settings{}, m_nChunkSize(0),
      m_nFill(0), m_nOutBufferSize(0), m_pStaging(nullptr), m_pOutBuffer(nullptr) {
  // m_ID3v1 is zeroed by its initializer, so the default tag is the "TAG" marker, empty fields and
  // the genre in the last byte.
  std::memcpy(m_ID3v1, "TAG", 3);
  m_ID3v1[127] = kDefaultGenre;
}

CMp3Writer::~CMp3Writer() {
  CloseStream();
  FreeBuffers();
}

CMp3Writer& CMp3Writer::operator=(const CMp3Writer& other) {
  if (this == &other) return *this;
  CWriter::operator=(other);
  std::memcpy(m_ID3v1, other.m_ID3v1, sizeof m_ID3v1);
  std::memcpy(m_ID3v2, other.m_ID3v2, sizeof m_ID3v2);
  m_Settings = other.m_Settings;
  return *this;
}

bool CMp3Writer::CheckMediaType(_AMMediaType* pmt) {
  if (!CWriter::CheckMediaType(pmt)) return false;
  const WAVEFORMATEX* wfx = WaveFormatOf(pmt);
  // wfx cannot be null here because CWriter::CheckMediaType has just required a WAVEFORMATEX.
  return (wfx->nChannels == 1 || wfx->nChannels == 2) && wfx->wBitsPerSample == 16 && wfx->nSamplesPerSec > 0;
}

unsigned long CMp3Writer::SelSampleRate(_MPEG_VERSION version, unsigned long rate) {
  if (!KnownVersion(version)) return 0;
  // For MPEG-1: 32001 skips 32000 and returns 44100; 96000 exceeds every entry and falls through
  // to 48000.
  for (unsigned long r : kRates[version])
    if (r >= rate) return r;
  return kRates[version][2];
}

void CMp3Writer::FillConfig(BE_CONFIG* cfg, const WAVEFORMATEX& wfx) {
  std::memset(cfg, 0, sizeof *cfg);
  cfg->dwConfig = BE_CONFIG_LAME;
  auto& c = cfg->format.LHV1;
  c.dwStructVersion = 1;
  c.dwStructSize = sizeof(BE_CONFIG);
  c.dwSampleRate = wfx.nSamplesPerSec;
  // For example, nSampleRate -1 with 22050 Hz input and MPEG-1 asks for 22050 and gets a resample
  // rate of 32000.
  const bool input_rate = m_Settings.nSampleRate == -1 || m_Settings.nSampleRate == 0;
  const unsigned long wanted = input_rate ? wfx.nSamplesPerSec : static_cast<unsigned long>(m_Settings.nSampleRate);
  c.dwReSampleRate = static_cast<std::uint32_t>(SelSampleRate(static_cast<_MPEG_VERSION>(m_Settings.nVersion), wanted));
  c.nMode = wfx.nChannels == 1 ? BE_MP3_MODE_MONO : BE_MP3_MODE_JSTEREO;
  c.dwMpegVersion = MPEG1;
  c.bOriginal = 1;
  c.bNoRes = 1;
  c.nQuality = m_Settings.nQuality;
  const auto kbps = static_cast<std::uint32_t>(m_Settings.nBitrate);
  // An nMode outside these cases would leave the preset and bitrate zero; Start rejects such modes
  // before calling this.
  switch (m_Settings.nMode) {
    case MP3_MODE_VBR:
      c.nPreset = LQP_R3MIX;
      c.dwBitrate = kbps;
      c.dwMaxBitrate = static_cast<std::uint32_t>(m_Settings.nMaxBitrate);
      c.bWriteVBRHeader = 1;
      c.bEnableVBR = 1;
      c.nVBRQuality = 5;
      break;
    case MP3_MODE_CBR:
      c.nPreset = LQP_CBR;
      c.dwBitrate = kbps;
      break;
    case MP3_MODE_ABR:
      c.nPreset = LQP_ABR;
      c.dwBitrate = kbps;
      // ABR takes the mean in bits per second: 96 kbit/s becomes 96000.
      c.dwVbrAbr_bps = kbps * 1000;
      c.bWriteVBRHeader = 1;
      c.bEnableVBR = 1;
      break;
  }
}

int CMp3Writer::Start(_AMMediaType* pmt) {
  int hr = CWriter::Start(pmt);
  if (hr != WRITER_S_OK) return hr;
  // Checked before the file is opened, so that a refused start never
  // truncates an existing file or leaves one behind.
  if (!CheckMediaType(pmt)) return Fail(WRITER_E_MEDIATYPE);
  // Also checked before OpenFile, so an unknown mode or version leaves no file; Fail still
  // releases the media type copied by CWriter::Start.
  if (!KnownMode(m_Settings.nMode) || !KnownVersion(m_Settings.nVersion)) return Fail(WRITER_E_ENCODERINIT);
  // A stream left from an earlier Start is closed before a new one is opened.
  CloseStream();
  hr = OpenFile();
  if (hr != WRITER_S_OK) return Fail(hr);

  const WAVEFORMATEX& wfx = *WaveFormat();
  BE_CONFIG cfg;
  FillConfig(&cfg, wfx);
  std::uint32_t samples = 0, out_size = 0;
  if (beInitStream(&cfg, &samples, &out_size, &m_hbeStream) != BE_ERR_SUCCESSFUL) {
    // Reset so that CloseStream and End never act on a stream that did not open.
    m_hbeStream = 0;
    return Fail(WRITER_E_ENCODERINIT);
  }

  FreeBuffers();
  // Chunk bytes from the encoder's sample count: a count of 1152 with 2 channels of 16 bits gives
  // 16*2*1152/8 = 4608 bytes.
  m_nChunkSize = static_cast<int>(wfx.wBitsPerSample * wfx.nChannels * samples / 8);
  m_nFill = 0;
  m_nOutBufferSize = static_cast<int>(out_size);
  m_pStaging = new (std::nothrow) unsigned char[m_nChunkSize];
  m_pOutBuffer = new (std::nothrow) unsigned char[m_nOutBufferSize];
  // Fail here also closes the encoder stream just opened and deletes the new file.
  if (!m_pStaging || !m_pOutBuffer) return Fail(WRITER_E_ENCODERINIT);
  return WRITER_S_OK;
}

int CMp3Writer::Write(unsigned char* pData, unsigned int nLength, std::int64_t) {
  // Without a started stream, data is refused but an empty write still succeeds.
  if (!m_pStaging || !m_hbeStream) return nLength ? WRITER_E_NOTSTARTED : WRITER_S_OK;
  int hr = WRITER_S_OK;
  while (nLength > 0) {
    // Takes at most the free space in the chunk: with a 4608-byte chunk holding 4000 bytes and
    // 12004 bytes offered, 608 complete it, two more full chunks are encoded and 2180 bytes stay
    // staged.
    unsigned int n = static_cast<unsigned int>(m_nChunkSize - m_nFill);
    if (n > nLength) n = nLength;
    std::memcpy(m_pStaging + m_nFill, pData, n);
    m_nFill += static_cast<int>(n);
    pData += n;
    nLength -= n;
    if (m_nFill == m_nChunkSize) {
      hr = WriteFrame(m_pStaging, static_cast<unsigned int>(m_nFill), const_cast<WAVEFORMATEX*>(WaveFormat()));
      // Reset before hr is checked, so a chunk that failed is not submitted again at End.
      m_nFill = 0;
      if (hr != WRITER_S_OK) return hr;
    }
  }
  return hr;
}

int CMp3Writer::WriteFrame(unsigned char* pData, unsigned int nBytes, tWAVEFORMATEX* pwfx) {
  if (!pwfx || !m_pOutBuffer) return WRITER_E_ENCODE;
  // Count of 16-bit values in the buffer, across all channels.
  const std::uint32_t samples = nBytes / (pwfx->wBitsPerSample / 8u);
  std::uint32_t produced = 0;
  if (beEncodeChunk(m_hbeStream, samples, reinterpret_cast<const std::int16_t*>(pData), m_pOutBuffer, &produced) !=
      BE_ERR_SUCCESSFUL) {
    // With the stream closed, later Write calls with data return WRITER_E_NOTSTARTED.
    CloseStream();
    return WRITER_E_ENCODE;
  }
  // An encoder call may produce no output yet; only produced bytes reach the file.
  return produced ? WriteFile(m_pOutBuffer, produced) : WRITER_S_OK;
}

int CMp3Writer::End() {
  // After a refused start or an earlier End there is no file; a stream still open is torn down by
  // Fail.
  if (!m_pFile) {  // never started, or already ended
    CWriter::End();
    return m_hbeStream ? Fail(WRITER_E_NOTSTARTED) : WRITER_E_NOTSTARTED;
  }
  if (m_nFill > 0) {
    int hr = WriteFrame(m_pStaging, static_cast<unsigned int>(m_nFill), const_cast<WAVEFORMATEX*>(WaveFormat()));
    m_nFill = 0;
    if (hr != WRITER_S_OK) return Fail(hr);
  }
  // The tail above was the last use of the media type and staging buffer, so both are released
  // before the encoder is drained.
  CWriter::End();
  FreeBuffers();

  unsigned char rest[kDeinitBufferSize];
  std::uint32_t produced = 0;
  if (beDeinitStream(m_hbeStream, rest, &produced) != BE_ERR_SUCCESSFUL) return Fail(WRITER_E_FLUSH);
  int hr = produced ? WriteFile(rest, produced) : WRITER_S_OK;
  CloseStream();
  // The tag follows the final encoder bytes, so it is always the file's last 128 bytes.
  if (hr == WRITER_S_OK) hr = WriteFile(m_ID3v1, sizeof m_ID3v1);
  if (hr != WRITER_S_OK) return Fail(hr);
  hr = CloseFile();
  // The information tag is written by file name after CloseFile, so it sees the complete file; CBR
  // files get none.
  if (hr == WRITER_S_OK && m_Settings.nMode != MP3_MODE_CBR &&
      beWriteInfoTag(0, m_szFileName) != BE_ERR_SUCCESSFUL)
    hr = WRITER_E_WRITEFILE;
  return hr;
}

void CMp3Writer::SetOptionBinary(int nId, void* pData, unsigned int nLength) {
  if (nId == MP3_OPT_ID3V1) {
    // A block shorter than the member is ignored entirely, keeping the previous value.
    if (pData && nLength >= sizeof m_ID3v1) std::memcpy(m_ID3v1, pData, sizeof m_ID3v1);
  } else if (nId == MP3_OPT_SETTINGS) {
    if (pData && nLength >= sizeof m_Settings) std::memcpy(&m_Settings, pData, sizeof m_Settings);
  } else {
    CWriter::SetOptionBinary(nId, pData, nLength);
  }
}

unsigned int CMp3Writer::GetOptionBinary(int nId, void* pData) {
  if (nId == MP3_OPT_ID3V1) {
    if (pData) std::memcpy(pData, m_ID3v1, sizeof m_ID3v1);
    // The size is returned even for a null pData, so callers can query it before copying.
    return sizeof m_ID3v1;
  }
  if (nId == MP3_OPT_SETTINGS) {
    if (pData) std::memcpy(pData, &m_Settings, sizeof m_Settings);
    return sizeof m_Settings;
  }
  if (nId < 0x30000) return CWriter::GetOptionBinary(nId, pData);
  return 0;
}

void CMp3Writer::CopyID3v1() {}
int CMp3Writer::WriteID3v2() { return WRITER_S_OK; }

void CMp3Writer::CloseStream() {
  if (m_hbeStream) beCloseStream(m_hbeStream);
  m_hbeStream = 0;
}

void CMp3Writer::FreeBuffers() {
  delete[] m_pStaging;
  delete[] m_pOutBuffer;
  m_pStaging = nullptr;
  m_pOutBuffer = nullptr;
  m_nChunkSize = m_nFill = m_nOutBufferSize = 0;
}

int CMp3Writer::Fail(int result) {
  // Stream and buffers go first, then the base releases the media type, then the open file is
  // closed and, if it is a regular file, deleted.
  CloseStream();
  FreeBuffers();
  CWriter::End();
  AbandonFile();
  return result;
}

}  // namespace zv
