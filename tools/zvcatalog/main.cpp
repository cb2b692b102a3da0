/*
 * Passes a null log file to SetFfmpegLogFile, then runs RunCatalogTool on the arguments after the
 * program name.
 */
#include <cstdio>

#include "extract_tool/decode/ffmpeg_log.h"
#include "tools/zvcatalog/catalog_tool.h"

int main(int argc, char** argv) {
  zv::SetFfmpegLogFile(nullptr);
  return zv::RunCatalogTool({argv + 1, argv + argc}, stdout, stderr);
}
