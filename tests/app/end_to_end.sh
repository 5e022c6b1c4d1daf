#!/usr/bin/env bash
# Runs the real program under Xvfb against the simulator: readings must be
# asked within seven seconds, the gear's dialog must show its own caption and
# be transient for the strip, and a click on the cross must end the program
# with exit code 0. With a third argument, saves a screenshot of the widget.
set -euo pipefail
program="$1" simulator="$2" screenshot="${3:-}"

work="$(mktemp -d)"
trap 'kill "$sim" 2>/dev/null || true; rm -rf "$work"' EXIT
cd "$work"
printf 'demo\r\n1234\r\n255\r\n0\r\n0' > config.txt

# TOLVANE_SIMULATOR_OPTIONS: more options, e.g. "--refuse-start 1" for the
# screenshot of a refused Start.
# shellcheck disable=SC2086
"$simulator" --charger demo --pin 1234 --ramp-ms 1000 ${TOLVANE_SIMULATOR_OPTIONS:-} > simulator.log 2>&1 &
sim=$!
for _ in $(seq 50); do grep -q listening simulator.log && break; sleep 0.1; done

cat > session.sh <<'INNER'
set -euo pipefail
program="$1" screenshot="$2"
"$program" &
widget=$!
# Start charging by clicking "Start", then wait for a whole poll.
for _ in $(seq 30); do xdotool search --name '^Tolvane$' >/dev/null 2>&1 && break; sleep 0.1; done
xdotool mousemove 20 31 click 1
for _ in $(seq 70); do grep -q 'whatisenergy -> [0-9]' simulator.log && break; sleep 0.1; done
grep -q 'whatisenergy -> [0-9]' simulator.log || { echo "no readings within 7 s"; cat simulator.log; kill $widget; exit 1; }
sleep 0.5
[ -n "$screenshot" ] && import -window root -crop 314x46+0+0 +repage "$screenshot"
# The gear's dialog: its own caption, nothing appended, and transient for
# the strip, so that window managers keep it in front and out of the taskbar.
strip=$(xdotool search --name '^Tolvane$' | while read -r id; do
  if xprop -id "$id" WM_CLASS | grep -q tolvane; then printf '0x%x\n' "$id"; fi; done | head -1) || true
xdotool mousemove 302 36 click 1
for _ in $(seq 30); do settings=$(xdotool search --name '^Settings' 2>/dev/null | head -1) && [ -n "$settings" ] && break; sleep 0.1; done
name=$(xprop -id "$settings" _NET_WM_NAME)
owner=$(xprop -id "$settings" WM_TRANSIENT_FOR)
[ "$name" = '_NET_WM_NAME(UTF8_STRING) = "Settings"' ] || { echo "settings title: $name"; kill $widget; exit 1; }
[ "$owner" = "WM_TRANSIENT_FOR(WINDOW): window id # $strip" ] || { echo "settings owner: $owner, strip: $strip"; kill $widget; exit 1; }
xdotool windowfocus --sync "$settings"
xdotool key Escape
for _ in $(seq 30); do xdotool search --onlyvisible --name '^Settings' >/dev/null 2>&1 || break; sleep 0.1; done
# The cross closes the widget, and with it the program.
xdotool mousemove 299 10 click 1
for _ in $(seq 100); do kill -0 $widget 2>/dev/null || break; sleep 0.1; done
wait $widget
INNER

status=0
xvfb-run -a -s "-screen 0 640x200x24" bash session.sh "$program" "$screenshot" || status=$?
cat simulator.log
grep -q ' start -> ' simulator.log || { echo "Start was not sent"; exit 1; }
echo "exit code: $status"
exit $status
