#!/usr/bin/env bash
# Runs test binaries once a locale, the whole process put in that locale before main as a host
# that calls setlocale(LC_ALL, "") puts it, and lists the tests that fail in a locale but not in C:
#   tools/review/locale/run_under_locales.sh OUT_DIR test_textfile test_presets ...
# With OVX_LOCALE_ENVIRONMENT_ONLY=1 the locale is only named in the environment (LC_ALL), as the
# standalone host meets it: the process stays in the C locale, and the toolkit takes its file-name
# encoding from the environment.
set -uo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
out=$1; shift
mkdir -p "$out"
preload="$out/ovxLocalePreload.so"
gcc -shared -fPIC -O2 -o "$preload" "$root/tools/review/locale/ovxLocalePreload.c"
for test in "$@"; do
  for l in C de_DE.UTF-8 fr_FR.UTF-8 ru_RU.UTF-8 de_DE; do
    taken=$preload
    [ "${OVX_LOCALE_ENVIRONMENT_ONLY:-0}" = 1 ] && taken=
    OVX_LOCALE_PRELOAD_QUIET=1 DISPLAY=${DISPLAY:-:77} LD_PRELOAD="$taken" LC_ALL=$l \
      timeout 900 "$root/build/bin/$test" --gtest_brief=1 > "$out/$test.$l.txt" 2>&1
    grep -h '^\[  FAILED  \]' "$out/$test.$l.txt" | grep -v ' tests\?, listed below' | sed 's/ (.*//' | sort -u > "$out/$test.$l.failed"
  done
  for l in de_DE.UTF-8 fr_FR.UTF-8 ru_RU.UTF-8 de_DE; do
    comm -13 "$out/$test.C.failed" "$out/$test.$l.failed" | sed "s|^|$test $l |"
  done
done
