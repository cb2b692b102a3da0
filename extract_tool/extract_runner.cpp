#include "extract_tool/extract_runner.h"

#include <cstring>
#include <filesystem>
#include <new>
#include <system_error>

#include "extract_tool/grabber_callback.h"
#include "writers/media_type.h"

namespace zv {

ExtractRunner::ExtractRunner() : m_szDestFile{}, m_Mp3Settings{} {}

ExtractRunner::~ExtractRunner() = default;

bool ExtractRunner::SetDestination(const std::string& path) {
  m_szDestFile[0] = '\0';
  if (path.size() >= sizeof m_szDestFile) return false;
  std::memcpy(m_szDestFile, path.c_str(), path.size() + 1);
  return true;
}

void ExtractRunner::DiscardOutput() {
  if (!m_bOutputCreated) return;
  std::error_code ec;
  if (std::filesystem::is_regular_file(m_szDestFile, ec)) std::filesystem::remove(m_szDestFile, ec);
  m_bOutputCreated = false;
}

bool ExtractRunner::BuildFailed(const char* message, CMp3Writer* writer) {
  DebugPrint(message);
  if (writer) {
    writer->End();  // closes the file; a failed build leaves no clip
    delete writer;
  }
  m_pGrabber.reset();
  return false;
}

bool ExtractRunner::BuildGraph() {
  DebugPrint("Start building graph...\n");
  // The audio stream takes the place of the audio renderer: without one
  // there is nothing to grab.
  if (m_RenderStatus != DecodeStatus::kOk) return BuildFailed("No audio renderer found\n", nullptr);
  const PcmFormat format = m_pGraph->format();
  if (format.sample_rate <= 0 || format.channels <= 0)
    return BuildFailed("Failed to connect SampleGrabber with AudioRenderer\n", nullptr);
  m_pGrabber = std::make_unique<SampleGrabber>(format);

  AM_MEDIA_TYPE mt;
  if (!MakePcmMediaType(&mt, static_cast<std::uint32_t>(format.sample_rate), static_cast<std::uint16_t>(format.channels)))
    return BuildFailed("Failed to get media type of the input pin\n", nullptr);
  // Writing over the source while it is being read would destroy it.
  std::error_code ec;
  if (std::filesystem::equivalent(source(), m_szDestFile, ec)) {
    FreeMediaType(&mt);
    return BuildFailed("Failed to start Mp3Writer\n", nullptr);
  }
  auto* writer = new (std::nothrow) CMp3Writer;
  if (!writer) {
    FreeMediaType(&mt);
    return BuildFailed("Failed to create Mp3Writer\n", nullptr);
  }
  writer->SetOptionBinary(MP3_OPT_SETTINGS, &m_Mp3Settings, sizeof m_Mp3Settings);
  writer->SetOutputFileName(m_szDestFile);
  const int started = writer->Start(&mt);
  FreeMediaType(&mt);
  if (started != WRITER_S_OK) {
    delete writer;  // a refused start leaves no file and nothing to end
    return BuildFailed("Failed to start Mp3Writer\n", nullptr);
  }
  m_bOutputCreated = true;

  auto* callback = new (std::nothrow) GrabberCallback(writer, &m_nWriterResult);
  if (!callback) return BuildFailed("Failed to create SampleGrabberCB\n", writer);
  ComPtr<ISampleGrabberCB> cb;
  if (callback->QueryInterface(IID_ISampleGrabberCB, cb.PutVoid()) != S_OK) {
    callback->AddRef();
    callback->Release();  // the last release ends and frees the writer too
    return BuildFailed("Failed to query SampleGrabberCB interface\n", nullptr);
  }
  // From here the callback owns the writer: releasing it ends the file.
  if (m_pGrabber->SetBufferSamples(true) != S_OK) {
    DebugPrint("Failed to set buffer samples\n");
    m_pGrabber.reset();
    return false;
  }
  if (m_pGrabber->SetCallback(cb.Get(), SampleGrabber::kBufferCallback) != S_OK) {
    DebugPrint("Failed to set callback\n");
    m_pGrabber.reset();
    return false;
  }
  m_pCallback = callback;
  DebugPrint("Build graph success!\n");
  return true;
}

}  // namespace zv
