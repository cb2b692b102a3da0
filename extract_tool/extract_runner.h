// ExtractRunner: the conversion of Wavepull. Its graph ends in a sample
// grabber whose callback feeds a CMp3Writer, so the window of the source is
// written as an MP3 file.
#pragma once

#include <string>

#include "extract_tool/graph_runner.h"
#include "writers/mp3_writer.h"

namespace zv {

class GrabberCallback;

class ExtractRunner : public GraphRunner {
 public:
  ExtractRunner();
  ~ExtractRunner() override;

  // The destination; false when the name does not fit 260 bytes.
  bool SetDestination(const std::string& path);
  void SetSettings(const Mp3Settings& settings) { m_Mp3Settings = settings; }
  // Deletes the destination when this run created it: for a failed run.
  void DiscardOutput();

 protected:
  bool BuildGraph() override;
  bool RunSucceeded() override { return m_nWriterResult == WRITER_S_OK; }

 private:
  bool BuildFailed(const char* message, CMp3Writer* writer);

  char m_szDestFile[260];
  Mp3Settings m_Mp3Settings;
  GrabberCallback* m_pCallback = nullptr;  // held by the grabber, not by the runner
  int m_nWriterResult = WRITER_S_OK;
  bool m_bOutputCreated = false;
};

}  // namespace zv
