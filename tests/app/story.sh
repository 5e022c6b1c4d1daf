# Sourced by the end-to-end stories: the real program under Xvfb against the
# simulator, in a folder of its own with the settings for charger "demo".
# The PIN stands on the settings file's old second line: no keyring needed.
set -euo pipefail
program="$1" simulator="$2"
work="$(mktemp -d)"
sim=""
widget=""
finish() {
  local status=$?
  # A program or simulator that is already gone must not end the clean-up
  # early under set -e: the simulator would keep the port.
  set +e
  [ -n "$widget" ] && kill -KILL "$widget" 2>/dev/null
  [ -n "$sim" ] && kill "$sim" 2>/dev/null
  if [ "$status" -ne 0 ]; then
    echo "--- simulator"; cat "$work/simulator.log" 2>/dev/null || true
    echo "--- countdown.txt"; cat "$work/countdown.txt" 2>/dev/null || true
  fi
  rm -rf "$work"
  exit "$status"
}
trap finish EXIT
cd "$work"
printf 'demo\r\n1234\r\n255\r\n0\r\n0' > config.txt

fail() { echo "FAILED: $*"; exit 1; }
# wait_for PATTERN FILE TENTHS
wait_for() {
  for _ in $(seq "$3"); do grep -q -- "$1" "$2" 2>/dev/null && return 0; sleep 0.1; done
  fail "waited in vain for '$1' in $2"
}
count() { grep -c -- "$1" simulator.log || true; }
# After a Stop, a session closes at the first poll: wait for its reading.
wait_for_poll_after_stop() {
  for _ in $(seq 100); do
    awk '/ stop -> OK/ { s = 1 } s && / whatisenergy -> / { found = 1 } END { exit !found }' simulator.log && break
    sleep 0.1
  done
}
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
  "$program" >> program.log 2>&1 &
  widget=$!
  for _ in $(seq 100); do
    if xdotool search --name '^Tolvane$' >/dev/null 2>&1 && [ "$(count whatisvoltage)" -gt "$polls" ]; then
      return 0
    fi
    sleep 0.1
  done
  fail "no strip, or no first poll"
}
kill_program() {
  kill -KILL "$widget"
  wait "$widget" 2>/dev/null || true
  widget=""
}
close_program() {
  xdotool mousemove 299 10 click 1 # the cross
  for _ in $(seq 100); do kill -0 "$widget" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$widget" 2>/dev/null && fail "the program did not close"
  wait "$widget" || true
  widget=""
}
# The strip sits at the top left: its buttons.
click_start() { xdotool mousemove 20 31 click 1; }
click_stop() { xdotool mousemove 120 31 click 1; }
# timer_start LIMIT: a timed charge typed into the Timer Start dialog.
timer_start() {
  xdotool mousemove 72 31 click 1 # Timer Start
  local dialog=""
  for _ in $(seq 50); do dialog=$(xdotool search --name '^Timer' 2>/dev/null | head -1) && [ -n "$dialog" ] && break; sleep 0.1; done
  [ -n "$dialog" ] || fail "no timer dialog"
  xdotool windowfocus --sync "$dialog"
  xdotool key --window "$dialog" ctrl+a
  xdotool type --window "$dialog" "$1"
  xdotool mousemove --window "$dialog" 192 20 click 1 # Start with timer
}
