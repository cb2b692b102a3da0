// A corrupt or hostile task file <home>/Data/taginfo.dat, as both of its
// readers see it: the service reads it back after an engine run and writes
// the results into the song history; the engine reads its tasks from it and
// writes answers into the records.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "com/task_mem.h"
#include "common/home_layout.h"
#include "common/records.h"
#include "engine/engine_batch.h"
#include "engine/task_records.h"
#include "service/agent/recognition_worker.h"
#include "service/agent/task_file.h"
#include "service/db/schema.h"
#include "tests/fuzz/fuzz_home.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool ready = [] {
    auto& home = zv::fuzz::FuzzHome::Get();
    return zv::CreateSongDatabase(home / zv::home::kDatabase, nullptr);
  }();
  if (!ready) std::abort();
  std::string path = zv::TaskFilePath();
  zv::fuzz::WriteBytes(path, data, size);

  // The service side.
  zv::RecoTagInfo* infos = nullptr;
  int count = 0;
  if (zv::ReadTaskRecords(&infos, &count)) {
    if (count < 0 || (count > 0 && !infos)) std::abort();
    zv::UpdateDatabase(infos, count);
    zv::CoTaskMemFree(infos);
  }

  // The engine side: every record gets an answer and is written back.
  std::vector<zv::RecoTagInfo> records;
  std::string error;
  if (zv::ReadTaskRecords(path, &records, &error)) {
    zv::LookupAnswer match;
    match.outcome = zv::LookupOutcome::kMatch;
    match.song.title = "t";
    match.song.artist = std::string(300, 'a');
    for (std::size_t i = 0; i < records.size(); ++i) {
      zv::LookupAnswer none;
      none.outcome = zv::LookupOutcome::kNoMatch;
      zv::ApplyAnswer(i % 2 ? none : match, &records[i]);
    }
    zv::WriteTaskRecords(path, records, &error);
  }
  return 0;
}
