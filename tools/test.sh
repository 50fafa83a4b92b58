#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test headless:
# GUI tests under a private Xvfb display, audio tests against a JACK server on its dummy backend;
# then the all-modules suite under the sanitizers and a short pass of every fuzz target.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${OVX_BUILD_DIR:-$root/build}

OVX_BUILD_DIR="$build" bash "$root/tools/build.sh"

# A headless display for the tests that open windows (nothing may wait on a dialog), a JACK
# server for the audio tests, ardour for the plug-in's host tests and sox for the checks against
# it; the run stops when any of them does not answer. The tests are told all are promised: a test that needs one and does not
# find it then fails instead of skipping.
# shellcheck source=tools/test-env.sh
source "$root/tools/test-env.sh"
trap ovx_stop_test_env EXIT
ovx_start_display
ovx_start_jack "$build/jackd.log"
ovx_check_ardour
ovx_check_sox
export OVX_TEST_PROMISES="display jack ardour sox"

cd "$build"
ctest --output-on-failure --no-tests=error --parallel "${OVX_TEST_JOBS:-$(nproc)}" --timeout 600

# A developer may stop here (OVX_NORMAL_ONLY=1) while working; CI never sets it.
if [ "${OVX_NORMAL_ONLY:-0}" = 1 ]; then
  echo "test.sh: OVX_NORMAL_ONLY=1: the sanitizer build and the fuzz pass were not run" >&2
  exit 0
fi

# The sanitizer build (clang, AddressSanitizer and UndefinedBehaviorSanitizer): the all-modules
# suite under it with the tests labelled "sanitized" (the engine's, the DSP's, the files', the
# skinned controls', the plug-in host's and more: see the README), then every fuzz target for a
# short while from its seeds (tools/fuzz.sh). The toolkit's font, object and session-bus
# libraries keep memory for the process's life: not leaks of ours (tools/lsan-toolkit.supp).
fuzz_build=${OVX_FUZZ_BUILD_DIR:-$root/build-fuzz}
CC=clang CXX=clang++ cmake -S "$root" -B "$fuzz_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOVX_FUZZ=ON \
  -DOVX_BUILD_BENCH=OFF >/dev/null
cmake --build "$fuzz_build" --parallel "${OVX_JOBS:-$(nproc)}" --target test_all_modules ovx_sanitized_tests
ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1} LSAN_OPTIONS=suppressions=$root/tools/lsan-toolkit.supp \
  ctest --test-dir "$fuzz_build" --output-on-failure --no-tests=error \
  --label-regex 'modules|sanitized' --parallel "$(nproc)" --timeout 600
OVX_FUZZ_BUILD_DIR="$fuzz_build" bash "$root/tools/fuzz.sh" all "${OVX_FUZZ_SECONDS:-20}"
