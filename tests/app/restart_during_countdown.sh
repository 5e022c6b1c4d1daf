#!/usr/bin/env bash
# Runs the real program under Xvfb against the simulator, starts a timed
# charge of one minute through the timer dialog, kills the program, and
# starts it again: the charger must still be stopped at the original end,
# not at once and not never.
source "$(dirname "$0")/story.sh"

start_simulator
start_program
timer_start 1
wait_for ' start -> ' simulator.log 50
started=$(date +%s)
wait_for 'Z' countdown.txt 20

kill_program
grep -q ' stop -> ' simulator.log && fail "stopped before the end"

start_program
wait_for ' stop -> ' simulator.log 900
elapsed=$(($(date +%s) - started))
echo "stopped ${elapsed} s after the start"
[ "$elapsed" -ge 55 ] || fail "stopped too early"
[ "$elapsed" -le 70 ] || fail "stopped too late"
[ "$(count ' start -> ')" -eq 1 ] || fail "a second start was sent"
wait_gone countdown.txt 30
close_program
