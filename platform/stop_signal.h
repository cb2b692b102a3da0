// Waiting for the request to stop a server program (SIGINT, SIGTERM or
// SIGHUP) on an ordinary thread instead of in a signal handler.
#pragma once

namespace zv {

// Blocks the stop signals for the calling thread and every thread it starts
// afterwards, so that they stay pending until WaitForStopSignal takes them.
// Call it first in main(), before any thread starts.
void BlockStopSignals();

// Waits until a stop signal arrives; returns its number.
int WaitForStopSignal();

}  // namespace zv
