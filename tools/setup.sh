#!/usr/bin/env bash
# Installs the Debian packages that are missing, for one of two sets:
#   bash tools/setup.sh program   what building and running SonderixHost and the plug-in need
#   bash tools/setup.sh [all]     that, and what the tests and the benchmarks need as well
#   bash tools/setup.sh --list SET | --check SET   prints a set, or answers whether it is installed
# Runs non-interactively: as root through apt-get, otherwise through sudo.
set -euo pipefail

program_packages=(
  build-essential cmake ninja-build pkg-config
  libwxgtk3.2-dev portaudio19-dev libportmidi-dev zlib1g-dev libmd-dev
  libjack-jackd2-dev libx11-dev
  # the skin and the user guide are drawn by the build
  libcairo2-dev libpango1.0-dev libjpeg-dev fonts-dejavu-core
  # a JACK server to play through
  jackd2
)
test_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev libfftw3-dev libzita-convolver-dev
  xvfb xauth xdotool sox poppler-utils
  ardour libgtk2.0-0
  # gdb: the ardour tests read where a crash of ardour's session tool lies from its core
  gdb
  # valgrind: the plug-in's tests run again under its memory checker (the plug-in cannot be
  # loaded into a process of the sanitizer build)
  valgrind
  # the sources of the C library's locales: tests build a locale of a decimal comma from them
  locales
  # Linux VST 2 plug-ins of other makers that the vsthost tests load: zam-plugins, and dragonfly's
  # reverbs (about 0.6 MB), whose state goes through their program chunk
  zam-plugins dragonfly-reverb-vst
  # and plug-ins of 64 inputs and 64 outputs, to run a host's lanes wide: the IEM suite's VST
  # build alone (16.5 MB download, 121 MB installed, no further packages)
  iem-plugin-suite-vst
  # and a synthesiser whose editor is built on GTK 2, which our GTK 3 editor window must not open:
  # amsynth (0.7 MB download; its VST build is in the package)
  amsynth
  clang libclang-rt-14-dev
  # benchmarks only: the peer plug-ins of bench_peers and the LV2 host library it uses
  guitarix-lv2 liblilv-dev
)

mode=install
if [ "${1:-}" = "--list" ] || [ "${1:-}" = "--check" ]; then
  mode=${1#--}
  shift
fi
set_name=${1:-all}
case "$set_name" in
  program) packages=("${program_packages[@]}") ;;
  all) packages=("${program_packages[@]}" "${test_packages[@]}") ;;
  *)
    echo "setup: the package sets are 'program' and 'all', not '$set_name'" >&2
    exit 2
    ;;
esac

if [ "$mode" = list ]; then
  printf '%s\n' "${packages[@]}"
  exit 0
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ "$mode" = check ]; then
  [ ${#missing[@]} -eq 0 ]
  exit
fi

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "setup: installing ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  runas=()
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
  runas=(sudo -n)
else
  echo "setup: these Debian packages are missing: ${missing[*]}" >&2
  echo "setup: run this script as root, or give this user password-less sudo, to install them." >&2
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive
# jackd2 asks whether to enable real-time priority; answer it up front.
echo "jackd2 jackd/tweak_rt_limits boolean false" | "${runas[@]}" debconf-set-selections
"${runas[@]}" apt-get update -q
"${runas[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
