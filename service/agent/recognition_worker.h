// RecognitionWorker: takes batches from the queues in priority order
// (partner, user, download), hands each to the engine, answers synchronous
// callers, tells the UI and stores the results.
#pragma once

#include "common/records.h"

namespace zv {

class AgentState;

// Runs cycles for the life of the process; idles on the wake signal, at
// most a second at a time.
void RecognitionWorker(AgentState& state);

// One cycle: false when every queue was empty.
bool RunWorkerCycle(AgentState& state);

// Stores each result in the song database (UpdateSongInfo).
void UpdateDatabase(const RecoTagInfo* results, int count);

}  // namespace zv
