#!/usr/bin/env bash
# The one way the tests start an X server: an Xvfb of their own that picks
# a free display itself (-displayfd), so two at once never race for a number.
#
# Run:     xvfb.sh GEOMETRY COMMAND...  runs COMMAND on a fresh Xvfb
#          (GEOMETRY as "640x480x24") and ends the Xvfb after it.
# Sourced: start_xvfb GEOMETRY exports DISPLAY and sets xvfb_pid;
#          stop_xvfb ends it. The caller's EXIT trap must call stop_xvfb.

xvfb_pid=""
xvfb_log=""

start_xvfb() {
  local display=""
  xvfb_log="$(mktemp /tmp/tolvane-xvfb.XXXXXX)"
  # The server dies with this shell even when the shell is killed outright.
  # -noreset: by default it resets whenever its last client goes, and a
  # client connecting meanwhile is refused; a Qt program then aborts at
  # start ("could not connect to display"), as one restarted after a kill.
  exec {xvfb_fd}< <(exec setpriv --pdeathsig KILL \
    Xvfb -displayfd 1 -screen 0 "$1" -nolisten tcp -noreset 2>"$xvfb_log")
  xvfb_pid=$!
  # Generous: on a loaded machine the server may take seconds to come up.
  read -r -t 60 -u "$xvfb_fd" display || true
  exec {xvfb_fd}<&-
  if [ -z "$display" ]; then
    echo "FAILED: Xvfb gave no display within 60 s" >&2
    cat "$xvfb_log" >&2
    stop_xvfb
    return 1
  fi
  export DISPLAY=":$display"
}

stop_xvfb() {
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
    xvfb_pid=""
  fi
  [ -z "$xvfb_log" ] || rm -f "$xvfb_log"
  xvfb_log=""
  return 0
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -uo pipefail
  [ $# -ge 2 ] || { echo "usage: $0 GEOMETRY COMMAND..." >&2; exit 2; }
  child=""
  trap stop_xvfb EXIT
  # In the background, so that a signal is handled at once, not after it.
  trap '[ -z "$child" ] || kill "$child" 2>/dev/null; exit 143' TERM INT HUP
  start_xvfb "$1" || exit 1
  shift
  "$@" &
  child=$!
  status=0
  wait "$child" || status=$?
  exit "$status"
fi
