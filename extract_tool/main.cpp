/*
 * Runs Wavepull on the process's arguments, printing every message to standard output.
 */
#include <cstdio>

#include "extract_tool/wavepull.h"

int main(int argc, char** argv) { return zv::WavepullMain(argc, argv, stdout); }
