#!/usr/bin/env bash
# A Stop the charger refuses is not forgotten when the program is killed:
# the next start sends it again at once, and again until it is taken.
[ -n "${DISPLAY:-}" ] || exec xvfb-run -a -s "-screen 0 640x480x24" "$0" "$@"
source "$(dirname "$0")/story.sh"

start_simulator --refuse-stop 3
start_program
click_start
wait_for ' start -> OK' simulator.log 100
click_stop
wait_for ' stop -> 500' simulator.log 100
wait_for 'stop=button' countdown.txt 30
kill_program
[ "$(count ' stop -> ')" -eq 1 ] || fail "more than one Stop before the kill"

start_program
# At once, not at the first tick five seconds later.
for _ in $(seq 30); do [ "$(count ' stop -> ')" -ge 2 ] && break; sleep 0.1; done
[ "$(count ' stop -> ')" -ge 2 ] || fail "the restarted program did not send the Stop at once"
wait_for ' stop -> OK' simulator.log 250
for _ in $(seq 30); do [ -e countdown.txt ] || break; sleep 0.1; done
[ ! -e countdown.txt ] || fail "countdown.txt outlived the confirmed Stop"
close_program
echo "Stops sent: $(count ' stop -> '), the last one taken"
