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

# The energy readings after the Start: the first is the baseline; Stop must
# follow the first one that is 0.05 above it before the next one.
awk '
  / start -> OK/ { started = 1; next }
  started && / whatisenergy -> / { e = $NF + 0; if (!based) { base = e; based = 1 } else if (!reached && e - base >= 0.05 - 1e-9) { reached = NR } ; if (reached && NR > reached) { print "a reading after the limit was reached came before the Stop"; exit 1 } }
  started && / stop -> / { if (!reached) { print "stopped before the limit"; exit 1 } ; printf "baseline %.2f kWh, stopped after %.2f kWh\n", base, e - base; exit 0 }
' simulator.log || fail "the Stop was not within one poll of the limit"
wait_gone countdown.txt 30
close_program
