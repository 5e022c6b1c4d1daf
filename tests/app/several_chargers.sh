#!/usr/bin/env bash
# Two chargers: a one-minute timed charge on demo, then the settings switch
# the strip to work. Demo is still polled, and stopped at its end with its
# own PIN, which the old settings file held on its second line; work is
# never sent a Stop.
source "$(dirname "$0")/story.sh"

start_simulator --charger work:2222
start_program
timer_start 1
wait_for '\[demo\] start -> OK' simulator.log 100

# Settings: the charger's field has the focus with its text selected.
xdotool mousemove 302 36 click 1 # the gear
wait_until "the settings dialog" 50 find_window --onlyvisible --name '^Settings'
settings="$window"
xdotool windowfocus --sync "$settings"
xdotool key --window "$settings" ctrl+a
xdotool type --window "$settings" work
xdotool mousemove --window "$settings" 100 45 click 1 # the PIN field
xdotool key --window "$settings" ctrl+a
xdotool type --window "$settings" 2222
xdotool mousemove --window "$settings" 130 100 click 1 # OK
wait_for '\[work\] whatisvoltage' simulator.log 100
grep -q 'work' config.txt || fail "the settings do not name work"

# Demo's end comes at its minute, while the strip shows work.
wait_for '\[demo\] stop -> OK' simulator.log 900
polls=$(awk '/\[work\] whatisvoltage/ { w = 1 } w && /\[demo\] whatisvoltage/ { n++ } END { print n + 0 }' simulator.log)
[ "$polls" -ge 2 ] || fail "demo was not polled after the switch ($polls polls)"
grep -q '\[work\] stop' simulator.log && fail "work was sent a Stop"
wait_gone countdown.txt 30
echo "demo stopped at its end after $polls polls behind the strip's back"
close_program
