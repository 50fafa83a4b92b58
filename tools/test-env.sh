# Sourced by tools/test.sh: brings up what the test run promises its tests, a private Xvfb display
# and a JACK server on its dummy backend, and checks that each answers and that Debian's ardour
# (the plug-in's real host) runs. A function that cannot bring its part up says why and returns
# non-zero; the run then stops rather than letting the tests that need it go green by skipping. ovx_stop_test_env ends what these functions started.

ovx_xvfb_pid=
ovx_jack_pid=

# Starts Xvfb on a free display (Xvfb picks the number itself and tells it through -displayfd),
# exports DISPLAY and checks that the display answers. -noreset: an X server resets whenever its
# last client leaves, and a test program connecting during that reset loses its connection; with
# test programs coming and going in parallel, that moment comes now and then.
ovx_start_display() {
  local displayfile number
  displayfile=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp -noreset 3>"$displayfile" >/dev/null 2>&1 &
  ovx_xvfb_pid=$!
  for _ in $(seq 1 200); do
    [ -s "$displayfile" ] && break
    kill -0 "$ovx_xvfb_pid" 2>/dev/null || break
    sleep 0.05
  done
  number=$(head -n1 "$displayfile")
  rm -f "$displayfile"
  if [ -z "$number" ]; then
    echo "test.sh: Xvfb did not start: no display for the GUI tests" >&2
    return 1
  fi
  export DISPLAY=":$number"
  if ! xdotool getdisplaygeometry >/dev/null 2>&1; then
    echo "test.sh: the Xvfb display $DISPLAY does not answer" >&2
    return 1
  fi
}

# Uses the JACK server that answers already (the default one, or the one JACK_DEFAULT_SERVER
# names), else starts one with the dummy backend under a name of its own, so that several test runs
# on one machine never share or stop each other's server. $1: the server's log file.
ovx_start_jack() {
  local log=${1:-/dev/null}
  export JACK_NO_AUDIO_RESERVATION=1
  if JACK_NO_START_SERVER=1 jack_lsp >/dev/null 2>&1; then
    return 0
  fi
  if ! command -v jackd >/dev/null 2>&1; then
    echo "test.sh: jackd is not installed (tools/setup.sh installs it): no JACK server for the audio tests" >&2
    return 1
  fi
  export JACK_DEFAULT_SERVER="ovx-test-$$"
  jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 >"$log" 2>&1 &
  ovx_jack_pid=$!
  for _ in $(seq 1 100); do
    JACK_NO_START_SERVER=1 jack_lsp >/dev/null 2>&1 && return 0
    kill -0 "$ovx_jack_pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "test.sh: the JACK server $JACK_DEFAULT_SERVER does not answer (its log: $log)" >&2
  return 1
}

# Checks that ardour's Lua session tool runs and its plug-in scanner is there: the plug-in's host
# tests drive both.
ovx_check_ardour() {
  local scanner=/usr/lib/ardour7/ardour-vst-scanner
  if ! ardour7-lua --version >/dev/null 2>&1; then
    echo "test.sh: ardour7-lua does not run (tools/setup.sh installs ardour): no host for the plug-in tests" >&2
    return 1
  fi
  if [ ! -x "$scanner" ]; then
    echo "test.sh: ardour's plug-in scanner $scanner is missing" >&2
    return 1
  fi
}

ovx_check_sox() {
  if ! sox --version >/dev/null 2>&1; then
    echo "test.sh: sox does not run (tools/setup.sh installs it): no tool for the checks against sox" >&2
    return 1
  fi
}

ovx_stop_test_env() {
  [ -n "$ovx_jack_pid" ] && kill "$ovx_jack_pid" 2>/dev/null
  [ -n "$ovx_xvfb_pid" ] && kill "$ovx_xvfb_pid" 2>/dev/null
  return 0
}
