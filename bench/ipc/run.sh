#!/usr/bin/env bash
# Times database calls in-process and through the bus, on a private bus.
# Usage: bench/ipc/run.sh [build-dir]
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$top/build}
exec "$top/scripts/with-bus" "$build/bin/ipc_bench"
