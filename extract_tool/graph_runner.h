// GraphRunner: one conversion over a decoding graph. It opens ("renders")
// the source, applies a window of the source's time by seeking, lets the
// derived runner build the rest of the graph, runs it as fast as decoding
// goes while reporting progress, and tears it down.
//
// Positions are in 100-ns units; the window is given in milliseconds.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "extract_tool/decode/audio_pipeline.h"
#include "extract_tool/sample_grabber.h"

namespace zv {

// The part of a source a run delivers, in 100-ns units.
struct SourceWindow {
  std::int64_t start;
  std::int64_t stop;  // -1: to the end
  // The length of the source is not known: decode from its start up to
  // `stop` and keep only the last `stop - start` of it.
  bool tail;
};

// Fits the wanted window [start, stop] to a source of `duration` (-1
// unknown). A source too short for the start gives its last stop - start
// (all of it when it is shorter); a stop beyond the end becomes the end.
SourceWindow FitWindow(std::int64_t start, std::int64_t stop, std::int64_t duration);

class GraphRunner {
 public:
  GraphRunner();
  virtual ~GraphRunner();
  GraphRunner(const GraphRunner&) = delete;
  GraphRunner& operator=(const GraphRunner&) = delete;

  // Debug messages go to `out` when `debug` is set.
  void SetDebug(bool debug, std::FILE* out);
  bool debug() const { return m_bDebug; }
  // Opens the source; a source that cannot be opened fails the build later.
  void RenderFile(const std::string& path);
  void SetWindow(std::int64_t start_ms, std::int64_t stop_ms);

  // The whole conversion; true when it succeeded.
  bool Run();
  std::uint32_t ElapsedMs() const;

 protected:
  virtual bool BuildGraph() = 0;
  // Lets go of the grabber's callback, then of the graph.
  virtual void TearDownGraph();
  virtual void BeforeApplyWindow() {}
  virtual void AdjustWindow();
  virtual void AfterRun() {}
  // Answering false ends the run early.
  virtual bool ReportProgress(std::int64_t current, std::int64_t start, std::int64_t stop);
  virtual std::int64_t GetDuration();
  virtual std::int64_t GetCurrentPosition();
  // An extra check of the finished run (for example of the output).
  virtual bool RunSucceeded() { return true; }

  void DebugPrint(const char* text);
  const std::string& source() const { return m_strSource; }

  std::unique_ptr<AudioPipeline> m_pGraph;
  DecodeStatus m_RenderStatus = DecodeStatus::kOpenFailed;
  std::unique_ptr<SampleGrabber> m_pGrabber;  // set by BuildGraph where the renderer would be
  std::uint32_t m_dwStartTick = 0;
  std::uint32_t m_dwEndTick = 0;
  std::int64_t m_llStart = 0;
  std::int64_t m_llStop = -1;
  std::int64_t m_llDuration = -1;
  bool m_bTail = false;
  std::FILE* m_pOut = nullptr;
  bool m_bDebug = false;

 private:
  void ApplyWindow();
  bool RunGraph(AudioConsumer* sink);
  bool RunTail();
  std::string m_strSource;
};

}  // namespace zv
