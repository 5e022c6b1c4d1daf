#!/usr/bin/env bash
# An amount ready by a time on market prices, with tomorrow's prices not yet
# published: the plan waits and starts nothing; once they are served and
# fetched it is drawn, starts in the one cheap quarter hour, and stops at the
# amount.
#
# The feed is the simulator's, read as a json source on a market clock where
# it is now about 17:00 (an Etc/GMT zone chosen from the hour), so that
# tomorrow is due and the deadline lies past the last price known, whatever
# the hour the story runs at. The tariff is cheap from the quarter hour under
# way to 14 minutes into the next, ten euros more per kWh at any other time:
# the one run of 15 minutes or more without a dear minute begins now (runs
# are whole slots, or parts of one where the charges change).
source "$(dirname "$0")/story.sh"

hour=$((10#$(date -u +%H)))
offset=$(((17 - hour + 24) % 24))
[ "$offset" -le 14 ] || offset=$((offset - 24))
if [ "$offset" -ge 0 ]; then market="Etc/GMT-$offset"; else market="Etc/GMT+$((-offset))"; fi

# The cheap quarter must outlast the story's first steps; one about to end
# is let go by.
quarter_long_enough() { [ $((900 - $(date +%s) % 900)) -ge 240 ]; }
wait_until "a quarter hour with four minutes to go" 3000 quarter_long_enough
quarter_end=$(($(date +%s) / 900 * 900 + 900))
quarter_from=$(date -d "@$((quarter_end - 900))" +%H:%M)
cheap_to=$(date -d "@$((quarter_end + 14 * 60))" +%H:%M)
by=$(date -d '+8 hours' +%H:%M)

start_simulator --current 99 --prices-port 0 --prices-zone "$market"
wait_for 'prices on ' simulator.log 50
feed_port=$(sed -n 's/^prices on 127\.0\.0\.1:\([0-9]*\)$/\1/p' simulator.log)
[ -n "$feed_port" ] || fail "no price port in simulator.log"

"$program" --prices "json:http://127.0.0.1:$feed_port/api/DayAheadPrices?market=DayAhead&date={date}&deliveryArea=DE-LU&currency=EUR list=multiAreaEntries start=deliveryStart:iso end=deliveryEnd:iso value=entryPerArea.DE-LU unit=MWh currency=EUR zone=$market" \
  >> program.log 2>&1 || fail "the feed was not taken: $(cat program.log)"
"$program" --tariff "EUR market $quarter_from-$cheap_to, market + 10.00" >> program.log 2>&1 ||
  fail "the tariff was not taken: $(cat program.log)"

start_program
timer_start "0.05 kWh by $by"
wait_for 'limit=0.05%20kWh%20by' countdown.txt 100
# Today's prices are taken, tomorrow's asked for and not there.
wait_for 'nordpool -> 96 prices' simulator.log 300
wait_for 'nordpool -> not published' simulator.log 300

# The plan waits: a few polls go by with no Start.
polls=$(count whatisenergy)
polled_thrice() { [ "$(count whatisenergy)" -ge $((polls + 3)) ]; }
wait_until "three polls while the plan waits" 300 polled_thrice
[ "$(count ' start -> ')" -eq 0 ] || fail "a Start before tomorrow's prices came"

curl -fsS -d '' "http://127.0.0.1:$feed_port/control/publish-tomorrow" > /dev/null
name=org.tolvane.Tolvane.f$(realpath -z . | head -c -1 | sha256sum | cut -c1-16)
dbus-send --session --print-reply --dest="$name" /org/tolvane/Tolvane \
  org.tolvane.Tolvane1.FetchPrices > /dev/null || fail "FetchPrices was not taken"
wait_until "tomorrow's prices fetched" 300 \
  awk '/publish-tomorrow -> OK/ { p = 1 } p && /nordpool -> 96 prices/ { f = 1 } END { exit !f }' \
  simulator.log
wait_for ' start -> OK' simulator.log 300
[ "$(date +%s)" -lt "$quarter_end" ] || fail "started later than at once"
# The Stop follows the first reading 0.05 kWh above the baseline.
ends_at_amount 0.05
