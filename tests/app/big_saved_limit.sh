#!/usr/bin/env bash
# A charger with a 3,000-character name makes countdown.txt larger than a
# few kilobytes. After a kill during a one-minute limit, the next start
# must take the limit up and stop at its end, not set the file aside.
source "$(dirname "$0")/story.sh"

# Spaces are kept as three bytes each: the name's line alone takes 6 KB.
name="Garage Nord$(printf ' P%.0s' $(seq 1495))"
[ "${#name}" -ge 3000 ] || fail "the name is only ${#name} characters"
printf '%s\r\n1234\r\n255\r\n0\r\n0' "$name" > config.txt

start_simulator --charger "$name:1234"
start_program
timer_start 1
wait_for ' start -> OK' simulator.log 100
started=$(date +%s)
wait_for 'end=' countdown.txt 30
size=$(stat -c %s countdown.txt)
[ "$size" -gt 4096 ] || fail "countdown.txt has only $size bytes"

kill_program
start_program
wait_for ' stop -> OK' simulator.log 900
elapsed=$(($(date +%s) - started))
echo "countdown.txt of $size bytes; stopped ${elapsed} s after the start"
[ "$elapsed" -ge 55 ] || fail "stopped before the limit's end"
ls countdown.damaged-* >/dev/null 2>&1 && fail "countdown.txt was set aside"
wait_gone countdown.txt 30
close_program
