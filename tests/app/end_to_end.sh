#!/usr/bin/env bash
# Runs the real program under Xvfb against the simulator: readings must be
# asked within seven seconds, the gear's dialog must show its own caption and
# be transient for the strip, and a click on the cross must end the program
# with exit code 0. With a third argument, saves a screenshot of the widget.
story_screen=640x200x24
source "$(dirname "$0")/story.sh"
screenshot="${3:-}"

# TOLVANE_SIMULATOR_OPTIONS: more options, e.g. "--refuse-start 1" for the
# screenshot of a refused Start.
# shellcheck disable=SC2086
start_simulator --ramp-ms 1000 ${TOLVANE_SIMULATOR_OPTIONS:-}
start_program
# Start charging by clicking "Start", then wait for a whole poll.
click_start
wait_for 'whatisenergy -> [0-9]' simulator.log 70
sleep 0.5 # the strip draws the reading
[ -n "$screenshot" ] && import -window root -crop 314x46+0+0 +repage "$screenshot"
# The gear's dialog: its own caption, nothing appended, and transient for
# the strip, so that window managers keep it in front and out of the taskbar.
strip=$(xdotool search --name '^Tolvane$' | while read -r id; do
  if xprop -id "$id" WM_CLASS | grep -q tolvane; then printf '0x%x\n' "$id"; fi; done | head -1) || true
xdotool mousemove 302 36 click 1
wait_until "the settings dialog" 30 find_window --name '^Settings'
settings="$window"
name=$(xprop -id "$settings" _NET_WM_NAME)
owner=$(xprop -id "$settings" WM_TRANSIENT_FOR)
[ "$name" = '_NET_WM_NAME(UTF8_STRING) = "Settings"' ] || fail "settings title: $name"
[ "$owner" = "WM_TRANSIENT_FOR(WINDOW): window id # $strip" ] || fail "settings owner: $owner, strip: $strip"
xdotool windowfocus --sync "$settings"
xdotool key Escape
settings_closed() { ! xdotool search --onlyvisible --name '^Settings' >/dev/null 2>&1; }
wait_until "the settings dialog to close" 30 settings_closed
# The cross closes the widget, and with it the program.
close_program
grep -q ' start -> ' simulator.log || fail "Start was not sent"
echo "readings asked, the settings dialog owned by the strip, closed with exit code 0"
