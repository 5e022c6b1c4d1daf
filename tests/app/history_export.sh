#!/usr/bin/env bash
# A charge against the simulator, then Stop: the history holds one session,
# and `tolvane --export-history` writes it with the energy the meter counted.
# A tariff set from the command line while the strip runs prices it, and the
# month's report says what it cost.
source "$(dirname "$0")/story.sh"

start_simulator --current 99
start_program
"$program" --tariff "EUR 0.30" > tariff.log 2>&1 || { cat tariff.log; fail "--tariff failed"; }
"$program" --tariff > tariffs.log 2>&1 || { cat tariffs.log; fail "--tariff alone failed"; }
grep -qx "From $(date +%F): EUR 0.30 (in force)" tariffs.log || { cat tariffs.log; fail "tariffs printed"; }
click_start
wait_for ' start -> OK' simulator.log 100
# Three polls while charging.
polls_charging() { awk '/ start -> OK/ { s = 1 } s && / whatisenergy -> / { n++ } END { exit n < 3 }' simulator.log; }
wait_until "three readings while charging" 200 polls_charging
click_stop
wait_for ' stop -> OK' simulator.log 100
wait_for_poll_after_stop
close_program

"$program" --export-history sessions.csv > export.log 2>&1 || { cat export.log; fail "the export failed"; }
[ ! -s export.log ] || { cat export.log; fail "the export printed something"; }
cat sessions.csv
[ "$(head -1 sessions.csv | tr -d '\r')" = "charger,start,end,energy_kwh,charging_minutes,peak_kw,ended_by,gaps,cost,currency,price_source" ] || fail "header"
[ "$(wc -l < sessions.csv)" -eq 2 ] || fail "not one session"
# The meter at the session's first and last reading, as the simulator gave them.
meter=$(awk '/ start -> OK/ { s = 1 } s && / whatisenergy -> / { if (first == "") first = $NF; last = $NF } END { printf "%.2f", last - first }' simulator.log)
exported=$(tail -1 sessions.csv | cut -d, -f4)
awk -v a="$meter" -v b="$exported" 'BEGIN { d = a - b; if (d < 0) d = -d; exit !(d < 0.0051) }' ||
  fail "exported $exported kWh, the meter counted $meter kWh"
tail -1 sessions.csv | cut -d, -f7 | grep -qx stop || fail "not ended by Stop"
echo "one session of $exported kWh, as the meter counted"
cost=$(tail -1 sessions.csv | tr -d '\r' | cut -d, -f9,10)
expected=$(awk -v kwh="$exported" 'BEGIN { printf "%.2f,EUR", kwh * 0.30 }')
[ "$cost" = "$expected" ] || fail "cost $cost, expected $expected"
# A fixed tariff names no market price feed.
[ -z "$(tail -1 sessions.csv | tr -d '\r' | cut -d, -f11)" ] || fail "a price source for a fixed tariff"

"$program" --report "$(date +%Y-%m)" --pdf report.pdf --csv report.csv > report.log 2>&1 ||
  { cat report.log; fail "--report failed"; }
[ ! -s report.log ] || { cat report.log; fail "--report printed something"; }
cmp -s report.csv sessions.csv || fail "the month's CSV is not the session's"
pdftotext -layout report.pdf - | tee report.txt | grep -Eq "^ *Total +${cost%,EUR} EUR *$" ||
  { cat report.txt; fail "the report's total is not ${cost%,EUR} EUR"; }
echo "it cost $cost, as the report says"
# One charger's report: the same session; one the history does not know is refused.
"$program" --report "$(date +%Y-%m)" --charger demo --pdf demo.pdf > report.log 2>&1 ||
  { cat report.log; fail "--report --charger demo failed"; }
pdftotext -layout demo.pdf - | grep -Eq "^ *Total +${cost%,EUR} EUR *$" || fail "demo's report"
if "$program" --report "$(date +%Y-%m)" --charger work --pdf work.pdf 2> report.log; then
  fail "a report of a charger the history does not know"
fi
grep -q "no session of charger 'work'; it knows demo" report.log || { cat report.log; fail "no reason given for work"; }
[ ! -e work.pdf ] || fail "work's report was written"
echo "a report of one charger; an unknown one refused"

# "-" is standard output, written as a stream.
"$program" --export-history - > stdout.csv 2> export.log || { cat export.log; fail "the export to standard output failed"; }
cmp -s stdout.csv sessions.csv || fail "standard output differs from the file"
# What is not a regular file is refused and left as it is.
mkfifo pipe
if "$program" --export-history pipe 2> export.log; then fail "a pipe was written to"; fi
grep -q "It is a pipe, not a regular file" export.log || { cat export.log; fail "no reason given for the pipe"; }
[ -p pipe ] || fail "the pipe was replaced"
echo "standard output as the file; a pipe refused"
