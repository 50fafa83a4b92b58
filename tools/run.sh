#!/usr/bin/env bash
# Installs what is missing, builds SonderixHost and starts it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${OVX_BUILD_DIR:-$root/build}

bash "$root/tools/setup.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" --parallel "$(nproc)"
if [ ! -x "$build/bin/SonderixHost" ]; then
  echo "SonderixHost is not built yet: this checkout does not have the standalone host." >&2
  exit 1
fi
exec "$build/bin/SonderixHost" "$@"
