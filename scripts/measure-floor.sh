#!/usr/bin/env bash
# measure-floor.sh [options] [RUNS]: holds the widget's running cost against
# the floor of what any program doing its job must spend: a bare Qt strip of
# labels (bench/floor_strip) plus a plain kept-alive client polling the same
# four readings (bench/floor_client).
#
# One run starts the simulator (port 8091, charger demo, PIN 1234) with the
# car charging, then on one Xvfb screen the strip and then Tolvane (each only
# once the one before has shown its window), then the client. All three run
# at the same time: after 5 s of warm-up one minute is measured for each,
# side by side, so they share the machine's load alike. Measured per program:
#   CPU per minute       run time of all threads (task/*/schedstat)
#   wake-ups per second  voluntary + involuntary context switches of all
#                        threads (task/*/status)
#   resident memory      VmRSS at the end of the minute
#   window shown after   from exec to the MapNotify of its window, read from
#                        an xev on the root window, the same for both windows
# Threads are sampled every second, so one that ends within the minute
# still counts up to its last sample. With RUNS > 1 (default 1) the table
# holds medians; the ratios are those of the medians.
#
# With --chargers N (default 1), the simulator has N chargers, all charging:
# Tolvane shows demo and is handed a ten-hour limit on each of the others
# (their PINs kept in the keyring by bench/store_pin), and N plain clients
# poll one charger each: the floor is then the strip and N clients.
#
# Options (binaries default to a Release build in build-bench, as bench.sh):
#   --build DIR        build tolvane, the simulator and the floor programs there
#   --tolvane BIN      --strip BIN      --client BIN      --simulator BIN
#   --store-pin BIN    --chargers N
# TOLVANE_FLOOR_KEEP=DIR keeps the last run's logs and samples in DIR, and each
# program's /proc/PID/smaps at the end of the minute (*.smaps).
# Runs in a private network namespace where one can be had (root), so port
# 8091 is its own; else the port must be free.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

# ---- The inner part: one run, in its own D-Bus session and Xvfb screen. ----
if [ "${TOLVANE_FLOOR_INNER:-}" = 1 ]; then
  tolvane="$1" strip="$2" client="$3" simulator="$4" results="$5" store_pin="$6"
  chargers=(demo)
  for k in $(seq 2 "${TOLVANE_FLOOR_CHARGERS:-1}"); do chargers+=("c$k"); done
  work="$(mktemp -d /tmp/tolvane-floor.XXXXXX)"
  pids=()
  cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    if [ -n "${TOLVANE_FLOOR_KEEP:-}" ]; then
      mkdir -p "$TOLVANE_FLOOR_KEEP" && cp -r "$work"/. "$TOLVANE_FLOOR_KEEP"
    fi
    rm -rf "$work"
  }
  trap cleanup EXIT
  cd "$work"
  # Tolvane reads its settings from the working folder: the demo charger,
  # fully opaque, at the top left.
  printf 'demo\r\n1234\r\n255\r\n0\r\n0' > config.txt

  "$simulator" --port 8091 $(printf -- '--charger %s ' "${chargers[@]}") --pin 1234 \
    > simulator.log 2>&1 &
  pids+=($!)
  for _ in $(seq 50); do grep -qs listening simulator.log && break; sleep 0.1; done
  grep -q listening simulator.log || { echo "floor: the simulator did not start" >&2; exit 1; }
  # A charging car: the readings change, so the widget has labels to repaint
  # as the strip has.
  for charger in "${chargers[@]}"; do
    exec 3<> /dev/tcp/127.0.0.1/8091
    printf 'GET /api.php?charger=%s&pin=1234&start=true HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n' "$charger" >&3
    head -n 1 <&3 | grep -q ' 200 ' || { echo "floor: the simulator would not start charging" >&2; exit 1; }
    exec 3<&-
  done

  # Every window mapped on the screen, stamped as it is reported.
  { xev -root -event substructure & echo $! > xev.pid; wait; } |
    while IFS= read -r line; do printf '%s %s\n' "$EPOCHREALTIME" "$line"; done > xev.log &
  for _ in $(seq 50); do [ -s xev.pid ] && break; sleep 0.1; done
  pids+=("$(cat xev.pid)")
  sleep 0.5

  # Prints the time of the first map of a window owned by process $1, or
  # nothing yet. The stamps are the reports' own, so how often this looks
  # does not matter; windows already told apart are not asked about again.
  known_windows=" "
  mapped_at() {
    awk '/MapNotify event/ { t = $1; next }
         t != "" && / override NO/ { sub(/,$/, "", $5); print t, $5 } { t = "" }' xev.log |
      while read -r t window; do
        [[ "$known_windows" == *" $window "* ]] && continue
        if xprop -id "$window" _NET_WM_PID 2>/dev/null | grep -q "= $1\$"; then
          echo "$t $window"
          return
        fi
      done
  }
  # Starts a windowed program and waits for its window; sets started_pid
  # and shown_ms, from exec to the map.
  start_windowed() { # log, program
    local log="$1" started at="" window=""
    started="$EPOCHREALTIME"
    "$2" > "$log" 2>&1 &
    started_pid=$!
    pids+=("$started_pid")
    for _ in $(seq 150); do
      sleep 0.1
      read -r at window < <(mapped_at "$started_pid") || true
      [ -n "$at" ] && break
    done
    [ -n "$at" ] || { echo "floor: no window from $2" >&2; cat "$log" >&2; exit 1; }
    known_windows+="$window "
    shown_ms="$(awk -v a="$started" -v b="$at" 'BEGIN { printf "%.0f", (b - a) * 1000 }')"
  }

  start_windowed strip.log "$strip"
  strip_pid="$started_pid" strip_shown="$shown_ms"
  start_windowed tolvane.log "$tolvane"
  tolvane_pid="$started_pid" tolvane_shown="$shown_ms"
  # The other chargers' limits, handed to the running Tolvane.
  for charger in "${chargers[@]:1}"; do
    "$store_pin" "$charger" 1234
    "$tolvane" --charge 600 --charger "$charger" >> tolvane.log 2>&1 ||
      { echo "floor: Tolvane did not take a limit on $charger" >&2; cat tolvane.log >&2; exit 1; }
  done
  client_pids=()
  for charger in "${chargers[@]}"; do
    "$client" 8091 "$charger" >> client.log 2>&1 &
    client_pids+=($!)
    pids+=($!)
  done
  client_pid="${client_pids[0]}"

  # One line per thread: label, sample, thread id, run time ns, voluntary
  # and involuntary switches. A thread gone between the listing and the
  # reading is simply left out of that sample.
  sample() { # index
    local label pid
    for label in tolvane strip "${client_pids[@]/#/client:}"; do
      if [[ "$label" == client:* ]]; then
        pid="${label#client:}" label=client
      else
        pid="${label}_pid"
        pid="${!pid}"
      fi
      kill -0 "$pid" 2>/dev/null || { echo "floor: $label has ended" >&2; cat "$label.log" >&2; exit 1; }
      grep -sH -e '' /proc/"$pid"/task/*/schedstat /proc/"$pid"/task/*/status |
        awk -F'[:/ \t]+' -v label="$label" -v i="$1" '
          $6 == "schedstat" { ns[$5] = $7 }
          $6 == "status" && $7 == "voluntary_ctxt_switches" { v[$5] = $8 }
          $6 == "status" && $7 == "nonvoluntary_ctxt_switches" { n[$5] = $8 }
          END { for (t in ns) print label, i, t, ns[t], v[t] + 0, n[t] + 0 }' || true
    done >> samples.txt
  }
  answered() { grep -c ' -> ' simulator.log || true; }

  # A shorter minute only for trying the script out.
  seconds="${TOLVANE_FLOOR_SECONDS:-60}"
  sleep 5
  begin="$EPOCHREALTIME" answered_before="$(answered)"
  sample 0
  for i in $(seq "$seconds"); do
    sleep 1
    sample "$i"
  done
  end="$EPOCHREALTIME"
  readings=$(($(answered) - answered_before))
  rss_kib() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status"; }
  rss=("$(rss_kib "$tolvane_pid")" "$(rss_kib "$strip_pid")" "$(rss_kib "$client_pid")")
  # Where each program's memory sits, for comparing them mapping by mapping.
  if [ -n "${TOLVANE_FLOOR_KEEP:-}" ]; then
    for label in tolvane strip client; do
      pid="${label}_pid"
      cat "/proc/${!pid}/smaps" > "$label.smaps" 2>/dev/null || true
    done
  fi

  # Every poller asks four readings every 5 s: 48 answers a minute, and
  # Tolvane and the clients poll each charger.
  expected=$((48 * 2 * ${#chargers[@]} * seconds / 60))
  [ "$readings" -ge $((expected - 8)) ] ||
    echo "floor: $readings readings answered, not about $expected; is every poller polling?" >&2

  # Per thread: last sample minus the first (0 for a thread started later).
  awk -v secs="$(awk -v a="$begin" -v b="$end" 'BEGIN { print b - a }')" \
    -v shown_tolvane="$tolvane_shown" -v shown_strip="$strip_shown" \
    -v rss_tolvane="${rss[0]}" -v rss_strip="${rss[1]}" -v rss_client="${rss[2]}" '
    { key = $1 SUBSEP $3
      if ($2 == 0) { ns0[key] = $4; sw0[key] = $5 + $6 }
      ns[key] = $4; sw[key] = $5 + $6 }
    END {
      for (key in ns) {
        split(key, k, SUBSEP)
        cpu[k[1]] += ns[key] - ns0[key]
        wake[k[1]] += sw[key] - sw0[key]
      }
      shown["tolvane"] = shown_tolvane; shown["strip"] = shown_strip; shown["client"] = "-"
      rss["tolvane"] = rss_tolvane; rss["strip"] = rss_strip; rss["client"] = rss_client
      # name, CPU ms per minute, wake-ups per second, RSS MiB, shown after ms
      for (name in cpu)
        printf "%s %.1f %.2f %.1f %s\n", name, cpu[name] / 1e6 * 60 / secs,
          wake[name] / secs, rss[name] / 1024, shown[name]
    }' samples.txt >> "$results"
  exit 0
fi

# ---- The outer part: build, run RUNS times, print the table. ----
build="$root/build-bench" tolvane="" strip="" client="" simulator="" store_pin="" runs=1
chargers=1
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build="$2"; shift 2 ;;
    --tolvane) tolvane="$2"; shift 2 ;;
    --strip) strip="$2"; shift 2 ;;
    --client) client="$2"; shift 2 ;;
    --simulator) simulator="$2"; shift 2 ;;
    --store-pin) store_pin="$2"; shift 2 ;;
    --chargers) chargers="$2"; shift 2 ;;
    -h | --help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    *) runs="$1"; shift ;;
  esac
done
[[ "$runs" =~ ^[1-9][0-9]*$ ]] || { echo "floor: RUNS must be a positive number"; exit 2; }
[[ "$chargers" =~ ^[1-9]$ ]] || { echo "floor: --chargers takes 1 to 9"; exit 2; }

# Builds only what no binary was given for.
targets=()
[ -n "$tolvane" ] || { tolvane="$build/tolvane"; targets+=(tolvane); }
[ -n "$strip" ] || { strip="$build/bench/floor_strip"; targets+=(floor_strip); }
[ -n "$client" ] || { client="$build/bench/floor_client"; targets+=(floor_client); }
[ -n "$simulator" ] || { simulator="$build/simulator/tolvane-simulator"; targets+=(tolvane-simulator); }
[ -n "$store_pin" ] || { store_pin="$build/bench/store_pin"; targets+=(store_pin); }
if [ ${#targets[@]} -gt 0 ]; then
  # The floor programs are built with the benchmarks.
  if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOLVANE_BENCHMARKS=ON \
      -DTOLVANE_TESTS=OFF > /dev/null
  else
    cmake "$build" -DTOLVANE_BENCHMARKS=ON > /dev/null
  fi
  cmake --build "$build" -j 2 --target "${targets[@]}" > /dev/null
fi
for f in tolvane strip client simulator store_pin; do
  declare "$f=$(realpath "${!f}")"
  [ -x "${!f}" ] || { echo "floor: ${!f} is missing"; exit 1; }
done

# A run inside a private network namespace has port 8091 to itself.
isolate=()
if unshare --net true 2> /dev/null; then
  isolate=(unshare --net sh -c 'ip link set lo up && exec "$@"' sh)
elif (exec 3<> /dev/tcp/127.0.0.1/8091) 2> /dev/null; then
  echo "floor: port 8091 is in use; stop what listens there first"
  exit 1
fi

results="$(mktemp /tmp/tolvane-floor-results.XXXXXX)"
trap 'rm -f "$results"' EXIT
export TOLVANE_FLOOR_INNER=1 TOLVANE_FLOOR_CHARGERS="$chargers"
for run in $(seq "$runs"); do
  echo "floor: run $run of $runs (about 70 s)" >&2
  before=$(wc -l < "$results")
  "${isolate[@]}" "$root/scripts/test-session.sh" "$root/tests/support/xvfb.sh" 1024x768x24 \
    "$0" "$tolvane" "$strip" "$client" "$simulator" "$results" "$store_pin"
  [ "$(wc -l < "$results")" -eq $((before + 3)) ] || { echo "floor: run $run failed"; exit 1; }
  [ "$runs" -gt 1 ] && tail -n 3 "$results" | sed "s/^/floor: run $run: /" >&2
done

# Medians per program and column, then the table and the ratios.
awk -v runs="$runs" -v chargers="$chargers" '
  function median(list,   n, a, i, j, t) {
    n = split(list, a, " ")
    for (i = 2; i <= n; i++)
      for (j = i; j > 1 && a[j - 1] + 0 > a[j] + 0; j--) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
    return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
  }
  { for (c = 2; c <= 5; c++) v[$1, c] = v[$1, c] " " $c }
  END {
    split("tolvane strip client", order, " ")
    title["tolvane"] = chargers > 1 ? "Tolvane, " chargers " chargers" : "Tolvane"
    title["strip"] = "bare Qt strip"
    title["client"] = chargers > 1 ? chargers " plain clients" : "plain client"
    for (i = 1; i <= 3; i++)
      for (c = 2; c <= 5; c++)
        m[order[i], c] = (order[i] == "client" && c == 5) ? "" : median(v[order[i], c])
    print (runs > 1 ? "Medians of " runs " runs." : "One run.")
    print ""
    print "| | CPU per minute | wake-ups per second | resident memory | window shown after |"
    print "|---|---|---|---|---|"
    for (i = 1; i <= 3; i++) {
      p = order[i]
      printf "| %s | %.0f ms | %.1f | %.1f MiB | %s |\n", title[p], m[p, 2], m[p, 3], m[p, 4],
        p == "client" ? "–" : sprintf("%.0f ms", m[p, 5])
    }
    floor_cpu = m["strip", 2] + m["client", 2]
    floor_wake = m["strip", 3] + m["client", 3]
    printf "| floor (strip + %s) | %.0f ms | %.1f | | |\n",
      (chargers > 1 ? chargers " clients" : "client"), floor_cpu, floor_wake
    print ""
    printf "Tolvane against the floor: CPU %.2fx, wake-ups %.2fx, memory %.2fx the strip'"'"'s," \
      " window shown after %.2fx the strip'"'"'s.\n",
      m["tolvane", 2] / floor_cpu, m["tolvane", 3] / floor_wake,
      m["tolvane", 4] / m["strip", 4], m["tolvane", 5] / m["strip", 5]
  }' "$results"
