#!/usr/bin/env bash
# measure-program.sh [PROGRAM [SIMULATOR]]: runs the real program under Xvfb
# against the simulator for a minute and prints its resident memory every
# 10 s, its processor time over the minute and during one 3-second slow
# answer, then closes it with a click on its cross and prints its exit code.
# Defaults: build/tolvane and build/simulator/tolvane-simulator. Uses port 8091.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

if [ "${TOLVANE_MEASURE_INNER:-}" != 1 ]; then
  program="$(realpath "${1:-$root/build/tolvane}")"
  simulator="$(realpath "${2:-$root/build/simulator/tolvane-simulator}")"
  for f in "$program" "$simulator"; do
    [ -x "$f" ] || { echo "measure: $f is missing; build it first (scripts/build.sh build)"; exit 1; }
  done
  if (exec 3<>/dev/tcp/127.0.0.1/8091) 2>/dev/null; then
    echo "measure: port 8091 is in use; stop what listens there first"
    exit 1
  fi
  export TOLVANE_MEASURE_INNER=1
  # A private home, D-Bus session and keyring, then a virtual screen.
  exec "$root/scripts/test-session.sh" "$root/tests/support/xvfb.sh" 1024x768x24 "$0" "$program" "$simulator"
fi

program="$1" simulator="$2"
work="$(mktemp -d /tmp/tolvane-measure.XXXXXX)"
sim="" widget=""
cleanup() {
  [ -n "$sim" ] && kill "$sim" 2>/dev/null || true
  [ -n "$widget" ] && kill "$widget" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work"
printf 'demo\r\n1234\r\n255\r\n0\r\n0' > config.txt

tick_hz="$(getconf CLK_TCK)"
start_simulator() { # log file, extra options
  local log="$1"; shift
  "$simulator" --port 8091 --charger demo --pin 1234 "$@" > "$log" 2>&1 &
  sim=$!
  for _ in $(seq 50); do grep -q listening "$log" && return 0; sleep 0.1; done
  echo "measure: the simulator did not start"; cat "$log"; exit 1
}
stop_simulator() { kill "$sim"; wait "$sim" 2>/dev/null || true; sim=""; }
rss_kb() { awk '/^VmRSS:/ { print $2 }' "/proc/$widget/status"; }
# utime + stime of all threads, in clock ticks.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$widget/stat"; }
# The same in nanoseconds, summed over threads, where the kernel keeps it.
cpu_ns() { cat /proc/"$widget"/task/*/schedstat 2>/dev/null | awk '{ s += $1 } END { print s + 0 }'; }
ms() { awk -v t="$1" -v hz="$tick_hz" 'BEGIN { printf "%d", t * 1000 / hz }'; }
count_lines() { grep -c "$1" "$2" || true; }

start_simulator fast.log
started=$(date +%s.%N)
"$program" > program.log 2>&1 &
widget=$!
for _ in $(seq 100); do xdotool search --name '^Tolvane$' >/dev/null 2>&1 && break; sleep 0.1; done
xdotool search --name '^Tolvane$' >/dev/null 2>&1 || { echo "measure: no window"; cat program.log; exit 1; }

sleep 5
rss_start=$(rss_kb) ticks_start=$(cpu_ticks) ns_start=$(cpu_ns)
echo "measure: after 5 s: RSS ${rss_start} kB, processor time so far $(ms "$ticks_start") ms"
for t in 15 25 35 45 55 65; do
  sleep 10
  echo "measure: after $t s: RSS $(rss_kb) kB, processor time so far $(ms "$(cpu_ticks)") ms," \
    "$(count_lines 'whatisenergy' fast.log) polls answered"
done
rss_end=$(rss_kb) ticks_end=$(cpu_ticks) ns_end=$(cpu_ns)
elapsed=$(awk -v a="$started" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }')
echo "measure: minute from 5 s to 65 s: processor time $(ms $((ticks_end - ticks_start))) ms" \
  "($(awk -v n=$((ns_end - ns_start)) 'BEGIN { printf "%.1f", n / 1e6 }') ms by the scheduler)," \
  "RSS ${rss_start} -> ${rss_end} kB ($((rss_end - rss_start)) kB); total since start" \
  "$(ms "$ticks_end") ms in ${elapsed} s"

# A slow service: every reading is answered after 3 s. A logged answer means
# the next request has just gone out: from 0.3 s after it to 2.7 s the
# program does nothing but wait; up to the next answer it also shows one.
stop_simulator
start_simulator slow.log --delay-ms 3000
answers() { count_lines ' -> ' slow.log; }
for _ in $(seq 150); do [ "$(answers)" -ge 1 ] && break; sleep 0.05; done
before=$(answers) t_0=$(date +%s.%N) ticks_0=$(cpu_ticks) ns_0=$(cpu_ns)
sleep 0.3
ticks_a=$(cpu_ticks) ns_a=$(cpu_ns)
sleep 2.4
ticks_b=$(cpu_ticks) ns_b=$(cpu_ns)
for _ in $(seq 60); do [ "$(answers)" -gt "$before" ] && break; sleep 0.05; done
sleep 0.3
ticks_c=$(cpu_ticks) ns_c=$(cpu_ns) t_c=$(date +%s.%N)
sched_ms() { awk -v n="$1" 'BEGIN { printf "%.2f", n / 1e6 }'; }
echo "measure: waiting 2.4 s for a slow answer: processor time $(ms $((ticks_b - ticks_a))) ms" \
  "($(sched_ms $((ns_b - ns_a))) ms by the scheduler)"
echo "measure: one whole slow answer ($(awk -v a="$t_0" -v b="$t_c" 'BEGIN { printf "%.2f", b - a }') s," \
  "showing it included): processor time $(ms $((ticks_c - ticks_0))) ms" \
  "($(sched_ms $((ns_c - ns_0))) ms by the scheduler)"

# Back to quick answers, so the poll under way ends soon and the close
# does not wait for slow requests.
stop_simulator
start_simulator fast2.log
sleep 1
xdotool mousemove 299 10 click 1
for _ in $(seq 300); do kill -0 "$widget" 2>/dev/null || break; sleep 0.1; done
status=0
if kill -0 "$widget" 2>/dev/null; then
  echo "measure: the program did not end within 30 s of the click"
  status=1
else
  wait "$widget" || status=$?
  echo "measure: exit code after the click on the cross: $status"
fi
widget=""
exit $status
