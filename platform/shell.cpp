#include "platform/shell.h"

#include <sys/stat.h>

#include <cstdlib>

#include "platform/log.h"
#include "platform/process.h"

namespace zv {

namespace {

// Addresses are handed to the opener as they are; only files must exist.
bool IsAddress(const std::string& s) {
  return s.find("://") != std::string::npos || s.rfind("mailto:", 0) == 0;
}

}  // namespace

bool ShellOpen(const std::string& path, const std::string& working_dir) {
  struct stat st;
  if (path.empty() || (!IsAddress(path) && ::stat(path.c_str(), &st) != 0)) return false;
  const char* env = std::getenv("ZORVAN_OPENER");
  ProcessOptions o;
  o.argv = {env && *env ? env : "xdg-open", path};
  o.working_dir = working_dir;
  std::string error;
  if (Process::StartDetached(o, &error)) return true;
  CommonLog().Log(kLogError, "cannot open %s: %s", path.c_str(), error.c_str());
  return false;
}

}  // namespace zv
