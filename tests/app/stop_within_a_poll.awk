# awk -v amount=KWH [-v bad=TEXT] -f stop_within_a_poll.awk simulator.log
# The Stop must follow the first energy reading `amount` above the baseline,
# before the next reading. The baseline is the first reading after the Start
# was accepted, or the one after it: an answer to a poll under way may reach
# the program before or after the Start's. A reading of `bad` is left out,
# and must have come.
function kwh(text) { gsub(/,/, ".", text); return text + 0 }
/ start -> OK/ && !started { started = 1; next }
started && / whatisenergy -> / && bad != "" && $NF == bad { glitches++; next }
started && !stopped && / whatisenergy -> / { e[++n] = kwh($NF) }
started && !stopped && / stop -> / { stopped = 1 }
END {
  if (bad != "" && !glitches) { print "the bad reading never came"; exit 1 }
  if (!stopped) { print "no Stop after the Start"; exit 1 }
  for (i = 1; i <= 2 && i <= n; i++) {
    for (j = i + 1; j <= n; j++) if (e[j] - e[i] >= amount - 1e-9) break
    if (j == n) { printf "baseline %.2f kWh, stopped after %.2f kWh\n", e[i], e[n] - e[i]; exit 0 }
  }
  printf "the Stop did not follow the first reading %s kWh above the baseline:", amount
  for (i = 1; i <= n; i++) printf " %.2f", e[i]
  print ""
  exit 1
}
