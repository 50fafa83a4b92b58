#!/usr/bin/env bash
# Installs what the program needs when it is missing (not the test and benchmark packages), builds
# what SonderixHost needs (not the tests and benchmarks) and starts it. Arguments go to the program.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${OVX_BUILD_DIR:-$root/build}

OVX_BUILD_DIR="$build" OVX_BUILD_SET=program bash "$root/tools/build.sh" ovx_host
exec "$build/bin/SonderixHost" "$@"
