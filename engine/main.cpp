// ruvaZadezo TASKFILE SERVER [CONF_INI]: recognises the songs of a task file
// and writes the results back into it.
#include <cstdio>
#include <string>

#include "engine/engine_batch.h"
#include "extract_tool/decode/ffmpeg_log.h"
#include "platform/log.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "Usage: %s <TaskFile> <Server|Catalogue> [conf.ini]\n", argv[0]);
    return 2;
  }
  zv::SetFfmpegLogFile(nullptr);
  zv::LogChannel log("data/engine.log");
  zv::EngineArgs args{argv[1], argv[2], argc > 3 ? argv[3] : ""};
  log.Log(zv::kLogInfo, "Engine started on %s with %s.", args.task_file.c_str(), args.server.c_str());
  std::string lines, error;
  int rc = zv::RunEngine(args, &lines, &error);
  if (!lines.empty()) log.Log(zv::kLogInfo, "%s", lines.c_str());
  if (rc != 0) {
    log.Log(zv::kLogError, "%s", error.c_str());
    std::fprintf(stderr, "ruvaZadezo: %s\n", error.c_str());
  }
  return rc;
}
