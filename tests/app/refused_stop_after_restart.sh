#!/usr/bin/env bash
# A Stop the charger refuses is not forgotten when the program is killed:
# the next start sends it again at once, and again until it is taken.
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
stops_sent() { [ "$(count ' stop -> ')" -ge "$1" ]; }
wait_until "the restarted program to send the Stop at once" 30 stops_sent 2
wait_for ' stop -> OK' simulator.log 250
wait_gone countdown.txt 30
close_program
echo "Stops sent: $(count ' stop -> '), the last one taken"
