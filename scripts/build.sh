#!/usr/bin/env bash
# Configures and builds into $ZV_BUILD (default ./build) with two jobs.
# Extra arguments go to the configure step.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${ZV_BUILD:-$top/build}
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build "$build" -j2
