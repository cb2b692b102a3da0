// ZvVelmora: the recognition service.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "service/main/service_app.h"

int main(int argc, char** argv) {
  std::string command_line;
  for (int i = 0; i < argc; ++i) {
    if (i) command_line += ' ';
    command_line += argv[i];
  }
  int rc = zv::RunService(command_line);
  // The start-up thread may still wait on the network; end without running
  // static destructors under its feet.
  std::fflush(nullptr);
  std::_Exit(rc);
}
