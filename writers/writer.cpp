/*
 * Base writer that keeps the output file name, a private deep copy of the stream's media type and
 * a stdio file handle. Start validates and copies the media type, OpenFile creates or truncates
 * the named file, WriteFile appends and latches the first write failure, and CloseFile or
 * AbandonFile finish the file. A latched or flush failure, a failed close, or an empty file leads
 * to removal, but only of regular files.
 */
#include "writers/writer.h"

#include <cstring>
#include <filesystem>
#include <system_error>

namespace zv {

namespace {

// Only regular files are ever deleted: a writer pointed at a device must not
// remove the device node.
void RemoveRegularFile(const char* path) {
  std::error_code ec;
  if (std::filesystem::is_regular_file(path, ec)) std::filesystem::remove(path, ec);
}

}  // namespace

CWriter::CWriter() : m_szFileName{}, m_pFile(nullptr), m_mt{}, m_bWriteFailed(false) {}

CWriter::~CWriter() {
  ReleaseMediaType();
  if (m_pFile) std::fclose(m_pFile);
}

CWriter& CWriter::operator=(const CWriter& other) {
  if (this == &other) return *this;
  std::memcpy(m_szFileName, other.m_szFileName, sizeof m_szFileName);
  ReleaseMediaType();
  CopyMediaType(&m_mt, &other.m_mt);
  return *this;
}

bool CWriter::CheckMediaType(_AMMediaType* pmt) { return WaveFormatOf(pmt) != nullptr; }

int CWriter::Start(_AMMediaType* pmt) {
  if (!CWriter::CheckMediaType(pmt)) return WRITER_E_MEDIATYPE;
  ReleaseMediaType();
  // On allocation failure CopyMediaType leaves m_mt zeroed, so End and the destructor have nothing
  // to free.
  if (!CopyMediaType(&m_mt, pmt)) return WRITER_E_MEDIATYPE;
  return WRITER_S_OK;
}

int CWriter::Write(unsigned char*, unsigned int, std::int64_t) { return WRITER_S_OK; }

int CWriter::End() {
  ReleaseMediaType();
  return WRITER_S_OK;
}

void CWriter::SetOutputFileName(const char* pszName) { SetOption(WRITER_OPT_FILENAME, pszName); }

void CWriter::SetOption(int nId, const char* pszValue) {
  if (nId != WRITER_OPT_FILENAME) return;
  m_szFileName[0] = '\0';
  if (!pszValue) return;
  std::size_t n = std::strlen(pszValue);
  // A name too long for the buffer leaves the name empty, so a later OpenFile fails with
  // WRITER_E_OPENFILE rather than opening a cut path.
  if (n >= sizeof m_szFileName) return;
  std::memcpy(m_szFileName, pszValue, n + 1);
}

void CWriter::GetOption(int nId, char* pszValue) {
  if (!pszValue) return;
  if (nId == WRITER_OPT_FILENAME)
    std::memcpy(pszValue, m_szFileName, std::strlen(m_szFileName) + 1);
  else
    pszValue[0] = '\0';
}

void CWriter::SetOptionI(int, int) {}
int CWriter::GetOptionI(int) { return 0; }
void CWriter::SetOptionBinary(int, void*, unsigned int) {}
unsigned int CWriter::GetOptionBinary(int, void*) { return 0; }

int CWriter::OpenFile() {
  if (m_pFile) std::fclose(m_pFile);
  // Reset so that a failure latched on an earlier file does not fail writes to this one.
  m_bWriteFailed = false;
  m_pFile = m_szFileName[0] ? std::fopen(m_szFileName, "wb") : nullptr;
  return m_pFile ? WRITER_S_OK : WRITER_E_OPENFILE;
}

int CWriter::CloseFile() {
  if (!m_pFile) return WRITER_S_OK;
  // Buffered writes may fail only here, at the flush or the close.
  bool ok = !m_bWriteFailed && std::fflush(m_pFile) == 0 && !std::ferror(m_pFile) &&
            std::fseek(m_pFile, 0, SEEK_END) == 0;
  // Size after seeking to the end; a zero-byte file is removed below, so an empty stream leaves no
  // file.
  long size = ok ? std::ftell(m_pFile) : -1;
  // fclose runs even when ok is already false, so the handle is always released, and its result
  // joins ok.
  ok = (std::fclose(m_pFile) == 0) && ok;
  m_pFile = nullptr;
  if (!ok || size == 0) RemoveRegularFile(m_szFileName);
  return ok ? WRITER_S_OK : WRITER_E_WRITEFILE;
}

void CWriter::AbandonFile() {
  if (!m_pFile) return;
  std::fclose(m_pFile);
  m_pFile = nullptr;
  RemoveRegularFile(m_szFileName);
}

int CWriter::WriteFile(const void* pData, unsigned int nLength) {
  // Once a write has failed, every later write fails too, so the file never continues after a gap.
  if (!m_pFile || m_bWriteFailed) return WRITER_E_WRITEFILE;
  if (nLength && std::fwrite(pData, 1, nLength, m_pFile) != nLength) {
    m_bWriteFailed = true;
    return WRITER_E_WRITEFILE;
  }
  return WRITER_S_OK;
}

int CWriter::SeekFile(std::int64_t llOffset, unsigned int nOrigin) {
  if (!m_pFile || nOrigin > 2) return WRITER_S_OK;
  static constexpr int kOrigins[] = {SEEK_SET, SEEK_CUR, SEEK_END};
  std::fseek(m_pFile, static_cast<long>(llOffset), kOrigins[nOrigin]);
  return WRITER_S_OK;
}

void CWriter::ReleaseMediaType() { FreeMediaType(&m_mt); }

}  // namespace zv
