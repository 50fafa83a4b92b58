#!/usr/bin/env bash
# Builds the fuzz targets (clang with libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer)
# into $OVX_FUZZ_BUILD_DIR (default build-fuzz/) and runs them, each from its seeds, its kept
# findings and what earlier runs found, with its dictionary.
#
#   bash tools/fuzz.sh [TARGET|all] [SECONDS]
#
# SECONDS (default 20) per target; OVX_FUZZ_JOBS targets at a time (default: the processor count,
# at most 6), each on one core. New inputs go to <build>/fuzz-corpus/<target>/, findings and logs
# to <build>/fuzz-findings/<target>/, one line per target (executions, coverage) to
# <build>/fuzz-findings/summary.txt (OVX_FUZZ_FINDINGS_DIR puts findings and logs elsewhere). Exits
# non-zero when a target found a crash, a leak, a hang, a huge allocation or a broken promise of its
# format; the log says which input.
#
# A long campaign sets OVX_FUZZ_KEEP_GOING=1: each target then runs in libFuzzer's fork mode and
# goes on after a finding, so it gets its whole time and keeps every finding it meets.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${OVX_FUZZ_BUILD_DIR:-$root/build-fuzz}
which=${1:-all}
seconds=${2:-20}
cores=$(nproc)
jobs=${OVX_FUZZ_JOBS:-$(( cores < 6 ? cores : 6 ))}

CC=${OVX_FUZZ_CC:-clang} CXX=${OVX_FUZZ_CXX:-clang++} cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOVX_FUZZ=ON -DOVX_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --parallel "${OVX_JOBS:-$cores}" --target ovx_fuzz

targets=()
for binary in "$build"/bin/fuzz_*; do
  name=${binary##*/fuzz_}
  if [ "$which" = all ] || [ "$which" = "$name" ]; then
    targets+=("$name")
  fi
done
if [ ${#targets[@]} -eq 0 ]; then
  echo "fuzz: no target called $which" >&2
  exit 2
fi

# The targets of skinned controls need a display: a private one when there is none.
xvfb_pid=
if [ -z "${DISPLAY:-}" ] && command -v Xvfb >/dev/null 2>&1; then
  displayfile=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$displayfile" >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 1 100); do [ -s "$displayfile" ] && break; sleep 0.05; done
  export DISPLAY=":$(head -n1 "$displayfile")"
  rm -f "$displayfile"
  trap 'kill "$xvfb_pid" 2>/dev/null || true' EXIT
fi

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
# Leaks are looked for after every input; at exit the toolkit's libraries (fontconfig, GTK) keep
# what they keep.
export LSAN_OPTIONS=${LSAN_OPTIONS:-leak_check_at_exit=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
findings_root=${OVX_FUZZ_FINDINGS_DIR:-$build/fuzz-findings}
keep_going=()
[ "${OVX_FUZZ_KEEP_GOING:-0}" = 1 ] && keep_going=(-fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1)
mkdir -p "$findings_root"

run_target() {
  local name=$1
  local corpus="$build/fuzz-corpus/$name" findings="$findings_root/$name"
  mkdir -p "$corpus" "$findings"
  local started="$findings/.started"
  touch "$started"
  local inputs=("$corpus" "$build/fuzz-seeds/$name")
  [ -d "$root/tests/fuzz/regressions/$name" ] && inputs+=("$root/tests/fuzz/regressions/$name")
  local dict=()
  [ -f "$root/tests/fuzz/dict/$name.dict" ] && dict=(-dict="$root/tests/fuzz/dict/$name.dict")
  local status=0
  # An input counts as hanging after 60 s: the program-chunk seed that holds every module prepares
  # them all (their tube tables included) in some 15 to 20 s under the sanitizers and coverage.
  "$build/bin/fuzz_$name" -max_total_time="$seconds" -timeout=60 -rss_limit_mb=2560 -malloc_limit_mb=1024 \
    -print_final_stats=1 -artifact_prefix="$findings/" "${keep_going[@]}" "${dict[@]}" "${inputs[@]}" \
    >"$findings/log.txt" 2>&1 || status=$?
  local executions coverage features corpusSize kept
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$findings/log.txt" | tail -n1)
  # Fork mode counts executions in its progress lines ("#<executions>: cov: ...").
  [ -z "$executions" ] && executions=$(sed -n 's/^#\([0-9]*\): cov:.*/\1/p' "$findings/log.txt" | tail -n1)
  coverage=$(grep -o 'cov: [0-9]*' "$findings/log.txt" | tail -n1 | cut -d' ' -f2)
  features=$(grep -o 'ft: [0-9]*' "$findings/log.txt" | tail -n1 | cut -d' ' -f2)
  corpusSize=$(find "$corpus" -type f | wc -l)
  # What this run kept (fork mode may exit 0 after findings it went on from).
  kept=$(find "$findings" -maxdepth 1 -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' \
    -o -name 'oom-*' \) -newer "$started" | wc -l)
  [ "$status" -eq 0 ] && [ "$kept" -gt 0 ] && status=1
  local result=ok
  [ "$status" -ne 0 ] && result="FOUND (exit $status, $kept inputs kept, see $findings/log.txt)"
  printf '%-16s %8ss  executions %-10s coverage %-6s features %-7s corpus %-6s %s\n' "$name" "$seconds" \
    "${executions:-?}" "${coverage:-?}" "${features:-?}" "$corpusSize" "$result" | tee -a "$findings_root/summary.txt"
  return "$status"
}

failed=0
running=0
for name in "${targets[@]}"; do
  run_target "$name" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n || failed=1
    running=$((running - 1))
  fi
done
while [ "$running" -gt 0 ]; do
  wait -n || failed=1
  running=$((running - 1))
done
if [ "$failed" -ne 0 ]; then
  echo "fuzz: a target found something; its input is in $findings_root/<target>/" >&2
fi
exit "$failed"
