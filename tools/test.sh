#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test headless:
# GUI tests under a private Xvfb display, audio tests against a JACK server on its dummy backend;
# then the all-modules suite under the sanitizers and a short pass of every fuzz target.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${OVX_BUILD_DIR:-$root/build}

OVX_BUILD_DIR="$build" bash "$root/tools/build.sh"

# Headless display for the tests that open windows; nothing may wait on a dialog.
# Xvfb picks a free display number itself and tells it through -displayfd.
displayfile=$(mktemp)
Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp 3>"$displayfile" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 1 100); do [ -s "$displayfile" ] && break; sleep 0.05; done
export DISPLAY=":$(head -n1 "$displayfile")"
rm -f "$displayfile"
jack_pid=
cleanup() {
  [ -n "$jack_pid" ] && kill "$jack_pid" 2>/dev/null || true
  kill "$xvfb_pid" 2>/dev/null || true
}
trap cleanup EXIT

# A JACK server with the dummy backend, unless one answers already (the default server, or the
# one JACK_DEFAULT_SERVER names). Our own gets a name of its own, so that several test runs on one
# machine never share or stop each other's server.
export JACK_NO_AUDIO_RESERVATION=1
if command -v jackd >/dev/null 2>&1 && ! jack_lsp >/dev/null 2>&1; then
  export JACK_DEFAULT_SERVER="ovx-test-$$"
  jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 >"$build/jackd.log" 2>&1 &
  jack_pid=$!
  for _ in $(seq 1 50); do jack_lsp >/dev/null 2>&1 && break; sleep 0.1; done
fi

cd "$build"
ctest --output-on-failure --no-tests=error --parallel "${OVX_TEST_JOBS:-$(nproc)}" --timeout 600

# A developer may stop here (OVX_NORMAL_ONLY=1) while working; CI never sets it.
if [ "${OVX_NORMAL_ONLY:-0}" = 1 ]; then
  echo "test.sh: OVX_NORMAL_ONLY=1: the sanitizer build and the fuzz pass were not run" >&2
  exit 0
fi

# The sanitizer build (clang, AddressSanitizer and UndefinedBehaviorSanitizer): the all-modules
# suite under it, then every fuzz target for a short while from its seeds (tools/fuzz.sh).
fuzz_build=${OVX_FUZZ_BUILD_DIR:-$root/build-fuzz}
CC=clang CXX=clang++ cmake -S "$root" -B "$fuzz_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOVX_FUZZ=ON \
  -DOVX_BUILD_BENCH=OFF >/dev/null
cmake --build "$fuzz_build" --parallel "${OVX_JOBS:-$(nproc)}" --target test_all_modules
ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1} ctest --test-dir "$fuzz_build" --output-on-failure --no-tests=error \
  --label-regex modules --parallel "$(nproc)" --timeout 600
OVX_FUZZ_BUILD_DIR="$fuzz_build" bash "$root/tools/fuzz.sh" all "${OVX_FUZZ_SECONDS:-20}"
