#!/usr/bin/env bash
# Installs what is missing, builds SonderixHost and starts it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${OVX_BUILD_DIR:-$root/build}

OVX_BUILD_DIR="$build" bash "$root/tools/build.sh"
exec "$build/bin/SonderixHost" "$@"
