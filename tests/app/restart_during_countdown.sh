#!/usr/bin/env bash
# Runs the real program under Xvfb against the simulator, starts a timed
# charge of one minute through the timer dialog, kills the program, and
# starts it again: the charger must still be stopped at the original end,
# not at once and not never.
set -euo pipefail
program="$1" simulator="$2"

work="$(mktemp -d)"
trap 'kill "$sim" 2>/dev/null || true; rm -rf "$work"' EXIT
cd "$work"
printf 'demo\r\n1234\r\n255\r\n0\r\n0' > config.txt

"$simulator" --charger demo --pin 1234 --ramp-ms 0 > simulator.log 2>&1 &
sim=$!
for _ in $(seq 50); do grep -q listening simulator.log && break; sleep 0.1; done

cat > session.sh <<'INNER'
set -euo pipefail
program="$1"
wait_for() { # pattern file tenths
  for _ in $(seq "$3"); do grep -q "$1" "$2" 2>/dev/null && return 0; sleep 0.1; done
  echo "waited in vain for '$1' in $2"; cat simulator.log; return 1
}
"$program" > first.log 2>&1 &
widget=$!
for _ in $(seq 50); do xdotool search --name '^Tolvane$' >/dev/null 2>&1 && break; sleep 0.1; done
xdotool mousemove 72 31 click 1 # Timer Start
for _ in $(seq 50); do dialog=$(xdotool search --name '^Timer \(minutes\)$' 2>/dev/null | head -1) && [ -n "$dialog" ] && break; sleep 0.1; done
[ -n "${dialog:-}" ] || { echo "no timer dialog"; exit 1; }
xdotool windowfocus --sync "$dialog"
xdotool key --window "$dialog" ctrl+a
xdotool type --window "$dialog" 1
xdotool mousemove --window "$dialog" 192 20 click 1 # Start with timer
wait_for ' start -> ' simulator.log 50
started=$(date +%s)
wait_for 'Z' countdown.txt 20

kill -KILL $widget
wait $widget 2>/dev/null || true
grep -q ' stop -> ' simulator.log && { echo "stopped before the end"; exit 1; }

"$program" > second.log 2>&1 &
widget=$!
wait_for ' stop -> ' simulator.log 900
stopped=$(date +%s)
elapsed=$((stopped - started))
echo "stopped ${elapsed} s after the start"
[ "$elapsed" -ge 55 ] || { echo "stopped too early"; exit 1; }
[ "$elapsed" -le 70 ] || { echo "stopped too late"; exit 1; }
[ "$(grep -c ' start -> ' simulator.log)" -eq 1 ] || { echo "a second start was sent"; exit 1; }
[ ! -e countdown.txt ] || { echo "the countdown file is still there"; exit 1; }
xdotool mousemove 299 10 click 1 # the cross
for _ in $(seq 100); do kill -0 $widget 2>/dev/null || break; sleep 0.1; done
wait $widget
INNER

status=0
xvfb-run -a -s "-screen 0 640x480x24" bash session.sh "$program" || status=$?
cat simulator.log
echo "exit code: $status"
exit $status
