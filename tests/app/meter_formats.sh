#!/usr/bin/env bash
# meter_formats.sh PROGRAM SIMULATOR FORMAT [GLITCH]: the simulator writes
# its meter as FORMAT ("%.3f", "%,3f": longer than the strip shows, with a
# point or a comma), GLITCH ("N:TEXT") giving one bad reading after the
# Start. A 0.05 kWh limit stops at its amount, within one poll; the exported
# session holds the energy the meter counted, the bad reading left out and
# marked as a gap.
source "$(dirname "$0")/story.sh"
format="$3" glitch="${4:-}"
bad=""
options=(--current 99 --energy-format "$format")
if [ -n "$glitch" ]; then
  options+=(--glitch-energy "$glitch")
  bad="${glitch#*:}"
fi

start_simulator "${options[@]}"
start_program
timer_start '0.05 kWh'
wait_for ' start -> OK' simulator.log 100
wait_for ' stop -> OK' simulator.log 600
wait_for_poll_after_stop
close_program

# The meter after the Start, the bad reading left out: Stop follows the
# first reading 0.05 above the first, before the next one.
awk -v amount=0.05 -v bad="$bad" -f "$stories/stop_within_a_poll.awk" simulator.log ||
  fail "the Stop was not within one poll of the limit"

"$program" --export-history sessions.csv > export.log 2>&1 || { cat export.log; fail "the export failed"; }
cat sessions.csv
[ "$(wc -l < sessions.csv)" -eq 2 ] || fail "not one session"
meter=$(awk -v bad="$bad" '
  function kwh(text) { gsub(/,/, ".", text); return text + 0 }
  / start -> OK/ { s = 1 }
  s && / whatisenergy -> / && $NF != bad { if (first == "") first = kwh($NF); last = kwh($NF) }
  END { printf "%.3f", last - first }' simulator.log)
exported=$(tail -1 sessions.csv | cut -d, -f4)
awk -v a="$meter" -v b="$exported" 'BEGIN { d = a - b; if (d < 0) d = -d; exit !(a >= 0.05 && d < 0.0011) }' ||
  fail "exported $exported kWh, the meter counted $meter kWh"
tail -1 sessions.csv | cut -d, -f7 | grep -qx energy-limit || fail "not ended by the energy limit"
gaps=$(tail -1 sessions.csv | cut -d, -f8 | tr -d '\r')
[ "$gaps" = "$([ -n "$bad" ] && echo yes || echo no)" ] || fail "gaps: $gaps"
echo "stopped at the limit; one session of $exported kWh, as the meter counted"
