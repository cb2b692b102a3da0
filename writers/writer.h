// CWriter: the base of the file writers. It keeps the output file name, the
// open output file and a copy of the media type of the incoming stream.
// Writes to the file are checked: once one fails, CloseFile reports
// WRITER_E_WRITEFILE and removes the incomplete file.
#pragma once

#include <cstdint>
#include <cstdio>

#include "writers/media_type.h"
#include "writers/writer_status.h"

namespace zv {

class ZV_WRITERS_API CWriter {
 public:
  CWriter();
  // Releases the media type copy and closes a file left open (unfinished).
  ~CWriter();
  // Copies the configuration (file name, media type); the open file stays
  // with the writer that opened it.
  CWriter& operator=(const CWriter& other);

  // True exactly when the type carries a WAVEFORMATEX format block.
  bool CheckMediaType(_AMMediaType* pmt);
  // Keeps a copy of the type; WRITER_E_MEDIATYPE unless CheckMediaType takes it.
  int Start(_AMMediaType* pmt);
  int Write(unsigned char* pData, unsigned int nLength, std::int64_t llTime);  // does nothing
  int End();  // releases the media type copy

  void SetOutputFileName(const char* pszName);
  // WRITER_OPT_FILENAME sets the file name; a name that does not fit 260
  // bytes is refused and leaves the name empty, so that no other file is
  // written. Other ids are ignored.
  void SetOption(int nId, const char* pszValue);
  // Copies the file name (or an empty text for other ids) into a buffer of
  // at least 260 bytes.
  void GetOption(int nId, char* pszValue);
  void SetOptionI(int nId, int nValue);
  int GetOptionI(int nId);
  void SetOptionBinary(int nId, void* pData, unsigned int nLength);
  unsigned int GetOptionBinary(int nId, void* pData);

 protected:
  int OpenFile();   // "wb"; WRITER_E_OPENFILE on failure
  // Closes the file; an empty file is deleted. WRITER_E_WRITEFILE (and the
  // file deleted) when any write, the flush or the close failed.
  int CloseFile();
  // Closes the file and deletes it: for a file that will never be complete.
  void AbandonFile();
  int WriteFile(const void* pData, unsigned int nLength);  // WRITER_E_WRITEFILE on a short write
  int SeekFile(std::int64_t llOffset, unsigned int nOrigin);  // origin 0 start, 1 current, 2 end
  const WAVEFORMATEX* WaveFormat() const { return WaveFormatOf(&m_mt); }
  void ReleaseMediaType();

  char m_szFileName[260];
  std::FILE* m_pFile;
  AM_MEDIA_TYPE m_mt;
  bool m_bWriteFailed;
};

}  // namespace zv
