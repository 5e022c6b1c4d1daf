#!/usr/bin/env bash
# history_startup.sh BUILD [RUNS]: the strip's start-up beside ten years of
# continuous charging history (247 MB) against the same without a history,
# medians of RUNS (default 7) runs each, taken in turns. Needs a build with
# -DTOLVANE_BENCHMARKS=ON; runs offscreen against the simulator on 8091 (in
# a private network namespace when run as root), in the test session.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "$1" && pwd)" runs="${2:-7}"
if [ "${TOLVANE_STARTUP_INNER:-}" != 1 ]; then
  export TOLVANE_STARTUP_INNER=1
  if [ "$(id -u)" = 0 ]; then
    exec unshare -n bash -c 'ip link set lo up; exec "$0" "$@"' \
      "$root/scripts/test-session.sh" "$0" "$build" "$runs"
  fi
  exec "$root/scripts/test-session.sh" "$0" "$build" "$runs"
fi
work="$(mktemp -d /tmp/tolvane-startup.XXXXXX)"
trap 'kill "$simulator" 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir "$work/none" "$work/large"
for folder in none large; do printf 'demo\r\n\r\n255\r\n0\r\n0' > "$work/$folder/config.txt"; done
"$build/bench/history_startup" generate "$work/large" 10
"$build/simulator/tolvane-simulator" --port 8091 > "$work/simulator.log" 2>&1 &
simulator=$!
for _ in $(seq 50); do grep -q listening "$work/simulator.log" && break; sleep 0.1; done
for _ in $(seq "$runs"); do
  for folder in none large; do
    echo "$folder $(QT_QPA_PLATFORM=offscreen "$build/bench/history_startup" "$work/$folder" 2> /dev/null)"
  done
done | tee "$work/runs.txt"
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
for folder in none large; do
  shown=$(awk -v f="$folder" '$1 == f { print $3 }' "$work/runs.txt" | median)
  polled=$(awk -v f="$folder" '$1 == f { print $7 }' "$work/runs.txt" | median)
  checked=$(awk -v f="$folder" '$1 == f { print $11 }' "$work/runs.txt" | median)
  echo "median $folder: shown $shown ms, first poll $polled ms, history checked $checked ms"
done
