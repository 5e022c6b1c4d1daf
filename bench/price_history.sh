#!/usr/bin/env bash
# price_history.sh BUILD [RUNS]: a year of charging history (a session a
# day, a sample a minute) with and without a year of quarter-hour market
# prices (35,040 rows in price_slots): opening the history and reading one
# day's prices, and the history window's load, medians of RUNS (default 7)
# runs each, taken in turns. Needs a build with -DTOLVANE_BENCHMARKS=ON.
set -euo pipefail
build="$(cd "$1" && pwd)" runs="${2:-7}"
work="$(mktemp -d /tmp/tolvane-prices.XXXXXX)"
trap 'rm -rf "$work"' EXIT
mkdir "$work/none"
"$build/bench/history_startup" generate "$work/none" 1
cp -r "$work/none" "$work/year"
"$build/bench/price_history" keep "$work/year" 365
ls -l "$work/none/history.sqlite" "$work/year/history.sqlite" | awk '{ print $5, $9 }'
export QT_QPA_PLATFORM=offscreen
for _ in $(seq "$runs"); do
  for folder in none year; do
    echo "$folder $("$build/bench/price_history" open "$work/$folder" 2> /dev/null)"
    echo "$folder $("$build/bench/price_history" window "$work/$folder" 2> /dev/null)"
  done
done | tee "$work/runs.txt"
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
# The figure after a word in the lines of one folder.
pick() { awk -v f="$1" -v w="$2" '$1 == f { for (i = 2; i < NF; ++i) if ($i == w) print $(i + 1) }' "$work/runs.txt" | median; }
for folder in none year; do
  echo "median $folder: opened $(pick $folder opened) ms, first day read $(pick $folder first) ms" \
    "($(pick $folder prices) prices), later day read $(pick $folder later) ms;" \
    "window shown $(pick $folder shown) ms, reload $(pick $folder reload) ms"
done
