/*
 * Runs one conversion: Run fits the window to the source, lets the derived class build the grabber
 * and its output, pumps decoded audio into the grabber until the stop or the end, and tears
 * everything down. Windows arrive in milliseconds and are kept in 100-ns units, while the pipeline
 * works in microseconds, hence the factors 10000 and 10. When the source's length is unknown, or a
 * seeked run delivers nothing because the source is shorter than estimated, RunTail decodes from
 * the start into a TailBuffer and hands only the last window length to the grabber.
 */
#include "extract_tool/graph_runner.h"

#include <algorithm>
#include <cmath>

#include "extract_tool/decode/tail_buffer.h"
#include "platform/message_box.h"

namespace zv {

namespace {

constexpr std::int64_t kUnitsPerMs = 10000;
constexpr std::int64_t kNearStop = 100000000;  // 10 s: report often from here on
constexpr std::chrono::milliseconds kWait(1000);
constexpr std::chrono::milliseconds kWaitNearStop(20);

// Steady-clock milliseconds cut to 32 bits; ElapsedMs subtracts two of them.
std::uint32_t TickCount() {
  return static_cast<std::uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

}  // namespace

SourceWindow FitWindow(std::int64_t start, std::int64_t stop, std::int64_t duration) {
  start = std::max<std::int64_t>(start, 0);
  // With an unknown length the tail mode is chosen only when a stop gives a length to keep.
  if (duration < 0) return {start, stop, stop >= 0};
  const std::int64_t length = stop < 0 ? duration : stop - start;
  if (stop < 0 || stop > duration) stop = duration;
  // Start 35 s, stop 42 s, duration 30 s: length 7 s and the start lies past the end, so the
  // window is 23 to 30 s; with 5 s, 5 - 7 is below 0 and the whole source is taken.
  if (start >= duration) return {std::max<std::int64_t>(duration - length, 0), duration, false};
  return {start, stop, false};
}

GraphRunner::GraphRunner() : m_pGraph(std::make_unique<AudioPipeline>()) {}

GraphRunner::~GraphRunner() = default;

void GraphRunner::SetDebug(bool debug, std::FILE* out) {
  m_bDebug = debug;
  m_pOut = out;
}

void GraphRunner::DebugPrint(const char* text) {
  if (m_bDebug && m_pOut) {
    std::fputs(text, m_pOut);
    std::fflush(m_pOut);
  }
}

void GraphRunner::RenderFile(const std::string& path) {
  m_strSource = path;
  if (m_pGraph) m_RenderStatus = m_pGraph->Open(path);
}

void GraphRunner::SetWindow(std::int64_t start_ms, std::int64_t stop_ms) {
  m_llStart = start_ms;
  m_llStop = stop_ms;
}

std::uint32_t GraphRunner::ElapsedMs() const {
  // Unsigned arithmetic is right across a wrap of the tick counter.
  return m_dwEndTick - m_dwStartTick;
}

bool GraphRunner::Run() {
  m_dwStartTick = TickCount();
  bool ok = m_pGraph != nullptr;
  if (ok) {
    // The hook runs before ApplyWindow, so it still sees the window in milliseconds.
    BeforeApplyWindow();
    ApplyWindow();
    ok = BuildGraph();
  }
  if (ok) {
    AdjustWindow();
    if (m_bDebug) MessageBox("About to Run Filter Graph, Press OK to continue!", "info", MB_OK);
    ok = m_bTail ? RunTail() : RunGraph(m_pGrabber.get());
    // A source shorter than its estimated length may end before the window:
    // then its last part is taken, as for a source known to be short.
    if (ok && !m_bTail && m_pGraph->reached_end() && m_pGraph->delivered_frames() == 0 && m_llStart > 0) {
      m_bTail = true;
      // The first pass ran to the end, so the source is opened again and decoded from its start.
      ok = m_pGraph->Open(m_strSource) == DecodeStatus::kOk && RunTail();
    }
    AfterRun();
  }
  TearDownGraph();
  // RunSucceeded is asked after teardown, because the extractor's writer reports its End result
  // only when the callback is released there.
  ok = RunSucceeded() && ok;
  m_dwEndTick = TickCount();
  return ok;
}

void GraphRunner::ApplyWindow() {
  // Milliseconds to 100-ns units: 35000 ms becomes 350000000.
  m_llStart *= kUnitsPerMs;
  if (m_llStop != -1) m_llStop *= kUnitsPerMs;
  m_llDuration = GetDuration();
  SourceWindow w = FitWindow(m_llStart, m_llStop, m_llDuration);
  m_llStart = w.start;
  m_llStop = w.stop;
  m_bTail = w.tail;
  // The pipeline takes microseconds; a tail window is set by RunTail instead.
  if (!m_bTail) m_pGraph->SetWindow(m_llStart / 10, m_llStop < 0 ? -1 : m_llStop / 10);
}

void GraphRunner::AdjustWindow() {
  const std::int64_t duration = GetDuration();
  // When the duration known after building differs from the estimate used to fit the window, start
  // and stop are scaled by their ratio: an estimate of 100 s, now 200 s, moves a start at 30 s to
  // 60 s.
  if (duration > 0 && m_llDuration > 0 && duration != m_llDuration) {
    const double scale = static_cast<double>(duration) / static_cast<double>(m_llDuration);
    if (m_llStop != -1) m_llStop = std::llround(static_cast<double>(m_llStop) * scale);
    m_llStart = std::llround(static_cast<double>(std::max<std::int64_t>(m_llStart, 0)) * scale);
    m_llDuration = duration;
  }
  if (m_llStart < 0) m_llStart = 0;
}

bool GraphRunner::RunGraph(AudioConsumer* sink) {
  if (!sink) return false;
  std::chrono::milliseconds wait = kWait;
  for (;;) {
    DebugPrint("running...\n");
    const std::int64_t current = GetCurrentPosition();
    if (!ReportProgress(current, m_llStart, m_llStop)) break;
    if (m_llStop != -1 && current >= 0) {
      const std::int64_t remaining = m_llStop - current;
      // Within 10 s of the stop, each pump waits 20 ms instead of 1 s, so progress and the stop
      // check come more often.
      if (remaining > 0 && remaining <= kNearStop) wait = kWaitNearStop;
      if (current >= m_llStop) break;
    }
    const auto result = m_pGraph->Pump(sink, wait);
    if (result == AudioPipeline::PumpResult::kFailed) return false;
    if (result == AudioPipeline::PumpResult::kDone) break;
  }
  ReportProgress(GetCurrentPosition(), m_llStart, m_llStop);
  return true;
}

// Decodes from the start up to the stop, keeping only the window's length
// of the newest audio, and then hands that to the grabber.
bool GraphRunner::RunTail() {
  if (!m_pGrabber) return false;
  const std::int64_t length = m_llStop >= 0 ? m_llStop - m_llStart : 0;
  const PcmFormat format = m_pGrabber->format();
  // Capacity in frames is the length in 100-ns units times the rate over 10^7: 7 s at 44100 Hz
  // keeps 308700 frames; without a stop the length is 0 and nothing is kept.
  TailBuffer tail(format.channels, static_cast<std::size_t>(length * format.sample_rate / 10000000));
  m_pGraph->SetWindow(0, m_llStop < 0 ? -1 : m_llStop / 10);
  if (!RunGraph(&tail)) return false;
  // The kept audio reaches the grabber only after decoding has finished.
  tail.Flush(m_pGrabber.get());
  return true;
}

void GraphRunner::TearDownGraph() {
  // The callback is cleared before the grabber is destroyed, so its release happens here, ahead of
  // freeing the graph.
  if (m_pGrabber) m_pGrabber->SetCallback(nullptr, SampleGrabber::kBufferCallback);
  m_pGrabber.reset();
  m_pGraph.reset();
}

bool GraphRunner::ReportProgress(std::int64_t, std::int64_t, std::int64_t) { return true; }

std::int64_t GraphRunner::GetDuration() {
  if (!m_pGraph || m_RenderStatus != DecodeStatus::kOk) return -1;
  const std::int64_t us = m_pGraph->duration_us();
  // Microseconds times 10 give 100-ns units; an unknown length stays -1.
  return us < 0 ? -1 : us * 10;
}

std::int64_t GraphRunner::GetCurrentPosition() {
  if (!m_pGraph) return -1;
  const std::int64_t us = m_pGraph->position_us();
  return us < 0 ? -1 : us * 10;
}

}  // namespace zv
