#!/usr/bin/env bash
# Installs what is missing, builds with warnings as errors and runs every test.
# Usage: ./test.sh [ctest arguments...]   e.g. ./test.sh -L unit
set -euo pipefail
top=$(cd "$(dirname "$0")" && pwd)
"$top/scripts/deps.sh"
export ZV_BUILD=${ZV_BUILD:-$top/build}
"$top/scripts/build.sh" -DZV_WERROR=ON
cd "$ZV_BUILD"
ctest --output-on-failure -j2 --timeout 900 "$@"
