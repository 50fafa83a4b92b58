#!/usr/bin/env bash
# Installs what is missing and builds into $OVX_BUILD_DIR (default build/): the targets given as
# arguments, or everything. OVX_BUILD_SET=program (tools/run.sh) installs only the packages the
# program needs and, unless the test packages are there already, configures without the tests and
# benchmarks; the default, all, installs and configures everything.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${OVX_BUILD_DIR:-$root/build}
set_name=${OVX_BUILD_SET:-all}

bash "$root/tools/setup.sh" "$set_name"
options=()
if [ "$set_name" = all ]; then
  options=(-DOVX_BUILD_TESTS=ON -DOVX_BUILD_BENCH=ON)
elif ! bash "$root/tools/setup.sh" --check all; then
  options=(-DOVX_BUILD_TESTS=OFF -DOVX_BUILD_BENCH=OFF)
fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${options[@]}"
if [ $# -gt 0 ]; then
  cmake --build "$build" --parallel "${OVX_JOBS:-$(nproc)}" --target "$@"
else
  cmake --build "$build" --parallel "${OVX_JOBS:-$(nproc)}"
fi
