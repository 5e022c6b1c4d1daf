# Sourced by the end-to-end stories: the real program on an Xvfb of its own
# against the simulator, in a folder of its own with the settings for
# charger "demo". The PIN stands on the settings file's old second line: no
# keyring needed. A story may set story_screen (as "640x480x24") first.
set -euo pipefail
program="$1" simulator="$2"
stories="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
work="$(mktemp -d)"
sim=""
widget=""
source "$(dirname "${BASH_SOURCE[0]}")/../support/xvfb.sh"
finish() {
  local status=$?
  # A program or simulator that is already gone must not end the clean-up
  # early under set -e: the simulator would keep the port.
  set +e
  [ -n "$widget" ] && kill -KILL "$widget" 2>/dev/null
  [ -n "$sim" ] && kill "$sim" 2>/dev/null
  stop_xvfb
  if [ "$status" -ne 0 ]; then
    local log
    for log in simulator.log program.log countdown.txt; do
      echo "--- $log"; cat "$work/$log" 2>/dev/null || true
    done
  fi
  rm -rf "$work"
  exit "$status"
}
trap finish EXIT
trap 'echo "FAILED: killed"; exit 143' TERM INT HUP
start_xvfb "${story_screen:-640x480x24}"
cd "$work"
printf 'demo\r\n1234\r\n255\r\n0\r\n0' > config.txt

fail() { echo "FAILED: $*"; exit 1; }
# wait_until WHAT TENTHS COMMAND...: until COMMAND succeeds, or fails the
# story naming WHAT. The tenths are a floor: a loaded machine stretches them.
wait_until() {
  local what="$1" tenths="$2"
  shift 2
  for _ in $(seq "$tenths"); do "$@" && return 0; sleep 0.1; done
  "$@" || fail "waited $((tenths / 10)) s in vain for $what"
}
# wait_for PATTERN FILE TENTHS
wait_for() { wait_until "'$1' in $2" "$3" grep -qs -- "$1" "$2"; }
# wait_gone FILE TENTHS
wait_gone() { wait_until "$1 to be removed" "$2" test ! -e "$1"; }
count() { grep -c -- "$1" simulator.log || true; }
# After a Stop, a session closes at the first poll: wait for its reading.
polled_after_stop() {
  awk '/ stop -> OK/ { s = 1 } s && / whatisenergy -> / { found = 1 } END { exit !found }' simulator.log
}
wait_for_poll_after_stop() { wait_until "a reading after the Stop" 100 polled_after_stop; }
start_simulator() {
  "$simulator" --charger demo --pin 1234 --ramp-ms 0 "$@" > simulator.log 2>&1 &
  sim=$!
  wait_for listening simulator.log 50
}
# Returns once the strip shows and its settings are in: its first poll has
# reached the simulator, so a click finds the charger set.
start_program() {
  local polls
  polls=$(count whatisvoltage)
  echo "--- start $(date +%T)" >> program.log
  "$program" >> program.log 2>&1 &
  widget=$!
  wait_until "the strip and its first poll" 100 strip_polled "$polls"
}
strip_polled() {
  if program_gone; then
    local code=0
    wait "$widget" || code=$?
    widget=""
    fail "the program ended with exit code $code before its strip showed"
  fi
  xdotool search --name '^Tolvane$' >/dev/null 2>&1 && [ "$(count whatisvoltage)" -gt "$1" ]
}
kill_program() {
  kill -KILL "$widget"
  wait "$widget" 2>/dev/null || true
  widget=""
}
close_program() {
  xdotool mousemove 299 10 click 1 # the cross
  wait_until "the program to close" 100 program_gone
  local code=0
  wait "$widget" || code=$?
  widget=""
  # LeakSanitizer's own tracer sometimes crashes at exit (its "fatal error",
  # not a leak found): that says nothing of the program. A leak found fails.
  if [ "$code" -eq 23 ] && grep -q 'LeakSanitizer has encountered a fatal error' program.log &&
    ! grep -q 'LeakSanitizer: detected memory leaks' program.log; then
    echo "note: LeakSanitizer's tracer failed at the program's exit; no leak was reported"
    return 0
  fi
  [ "$code" -eq 0 ] || fail "the program closed with exit code $code"
}
program_gone() { ! kill -0 "$widget" 2>/dev/null; }
# The strip sits at the top left: its buttons.
click_start() { xdotool mousemove 20 31 click 1; }
click_stop() { xdotool mousemove 120 31 click 1; }
# timer_start LIMIT: a timed charge typed into the Timer Start dialog.
timer_start() {
  xdotool mousemove 72 31 click 1 # Timer Start
  local dialog
  wait_until "the timer dialog" 50 find_window --name '^Timer'
  dialog="$window"
  xdotool windowfocus --sync "$dialog"
  xdotool key --window "$dialog" ctrl+a
  xdotool type --window "$dialog" "$1"
  xdotool mousemove --window "$dialog" 192 20 click 1 # Start with timer
}
# ends_at_amount KWH: after one Start, the Stop within a poll of the amount,
# the limit's file gone, and the program closed.
ends_at_amount() {
  wait_for ' stop -> OK' simulator.log 600
  awk -v amount="$1" -f "$stories/stop_within_a_poll.awk" simulator.log ||
    fail "the Stop was not within one poll of the amount"
  [ "$(count ' start -> ')" -eq 1 ] || fail "more than one Start"
  wait_gone countdown.txt 30
  close_program
}
# find_window SEARCH...: the first window xdotool's search finds, in $window.
find_window() {
  window=$(xdotool search "$@" 2>/dev/null | head -1) && [ -n "$window" ]
}
