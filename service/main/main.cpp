// ZvVelmora: the recognition service.
#include <string>

#include "service/main/service_app.h"

int main(int argc, char** argv) {
  std::string command_line;
  for (int i = 0; i < argc; ++i) {
    if (i) command_line += ' ';
    command_line += argv[i];
  }
  return zv::RunService(command_line);
}
