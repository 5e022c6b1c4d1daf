#!/usr/bin/env bash
# An amount ready by a time, typed into the timer dialog, with a tariff whose
# cheap hours begin about two minutes ahead: no Start before them, a Start
# as they begin, the Stop at the amount.
source "$(dirname "$0")/story.sh"

start_simulator --current 99
zone_from=$(date -d '+2 min' +%H:%M)
zone_to=$(date -d '+22 min' +%H:%M)
by=$(date -d '+50 min' +%H:%M)
"$program" --tariff "EUR 0.10 $zone_from-$zone_to, 0.30" >> program.log 2>&1 ||
  fail "the tariff was not taken: $(cat program.log)"
zone_epoch=$(date -d "$zone_from" +%s)
[ "$zone_epoch" -ge "$(date +%s)" ] || zone_epoch=$((zone_epoch + 86400)) # past midnight

start_program
timer_start "0.05 kWh by $by"
wait_for 'limit=0.05%20kWh%20by' countdown.txt 100
grep -q '^plan=' countdown.txt || fail "countdown.txt holds no plan"

# Until the cheap hours begin the charger is polled, never started.
while [ "$(date +%s)" -lt "$zone_epoch" ]; do
  [ "$(count ' start -> ')" -eq 0 ] || fail "a Start before the cheap hours"
  sleep 0.5
done
wait_for ' start -> OK' simulator.log 600
started=$(grep ' start -> OK' simulator.log | head -1 | cut -c1-5)
next_minute=$(date -d "$zone_from 1 min" +%H:%M)
[ "$started" = "$zone_from" ] || [ "$started" = "$next_minute" ] ||
  fail "started at $started, the cheap hours begin at $zone_from"
# The Stop follows the first reading 0.05 kWh above the baseline.
ends_at_amount 0.05
