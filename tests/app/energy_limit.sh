#!/usr/bin/env bash
# A 0.05 kWh limit at a high current, chosen in the timer dialog: Stop goes
# out within one poll of the energy being reached.
source "$(dirname "$0")/story.sh"

start_simulator --current 99
start_program
timer_start '0.05 kWh'
wait_for ' start -> OK' simulator.log 100
wait_for 'limit=0.05%20kWh' countdown.txt 30
wait_for ' stop -> OK' simulator.log 600

# Stop must follow the first energy reading 0.05 above the baseline before
# the next one.
awk -v amount=0.05 -f "$stories/stop_within_a_poll.awk" simulator.log ||
  fail "the Stop was not within one poll of the limit"
wait_gone countdown.txt 30
close_program
