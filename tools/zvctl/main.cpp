/*
 * Hands the arguments after the program name to ZvctlMain, with standard output and error.
 */
#include <iostream>

#include "tools/zvctl/zvctl.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return zv::ZvctlMain(args, std::cout, std::cerr);
}
