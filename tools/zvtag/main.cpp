#include <iostream>
#include <string>
#include <vector>

#include "tools/zvtag/zvtag_cli.h"

int main(int argc, char** argv) {
  return zv::RunZvtag(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
