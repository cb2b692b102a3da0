#!/usr/bin/env bash
# Installs what is missing, builds, installs a home and runs the main job.
set -euo pipefail
top=$(cd "$(dirname "$0")" && pwd)
"$top/scripts/deps.sh"
export ZV_BUILD=${ZV_BUILD:-$top/build}
"$top/scripts/build.sh"
echo "Built into $ZV_BUILD"
