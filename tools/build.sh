#!/usr/bin/env bash
# Installs what is missing and builds into $OVX_BUILD_DIR (default build/): the targets given as
# arguments, or everything.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${OVX_BUILD_DIR:-$root/build}

bash "$root/tools/setup.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
if [ $# -gt 0 ]; then
  cmake --build "$build" --parallel "${OVX_JOBS:-$(nproc)}" --target "$@"
else
  cmake --build "$build" --parallel "${OVX_JOBS:-$(nproc)}"
fi
