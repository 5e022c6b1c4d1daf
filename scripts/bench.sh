#!/usr/bin/env bash
# bench.sh [benchmark options]: builds the benchmarks in build-bench
# (Release) and runs them against the simulator on port 8091. Then, where a
# private mount namespace can be had, runs the poll benchmarks once more with
# "localhost" resolving to ::1 before 127.0.0.1, as on most desktops, to show
# what trying IPv6 first costs. Options go to Google Benchmark, for instance
# --benchmark_filter=Poll or --benchmark_repetitions=5.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-bench"

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOLVANE_BENCHMARKS=ON \
    -DTOLVANE_TESTS=OFF >/dev/null
fi
cmake --build "$build" -j 2 --target tolvane_bench tolvane-simulator >/dev/null

if (exec 3<>/dev/tcp/127.0.0.1/8091) 2>/dev/null; then
  echo "bench: port 8091 is in use (a test or a simulator?); stop it first"
  exit 1
fi

export QT_QPA_PLATFORM=offscreen
bench="$build/bench/tolvane_bench"
out="$(mktemp /tmp/tolvane-bench.XXXXXX)"
trap 'rm -f "$out" "$out.hosts"' EXIT

echo "== benchmarks ($(nproc) cores; localhost is $(getent ahosts localhost | awk '{ print $1 }' | sort -u | paste -sd' '))"
"$bench" "$@" | tee "$out"
ratio="$(grep 'BM_Poll_WidgetOverPlain' "$out" | grep -vE '_(mean|stddev|cv)' | grep -oE 'ratio=[0-9.]+' |
  head -1 | cut -d= -f2)"
[ -n "$ratio" ] && echo "bench: one poll takes ${ratio} times as long as four plain kept-alive GETs"

echo "== poll with localhost resolving to ::1 first (the simulator listens on 127.0.0.1 only)"
printf '::1 localhost\n127.0.0.1 localhost\n' > "$out.hosts"
if unshare --mount true 2>/dev/null; then
  unshare --mount sh -c 'mount --bind "$1" /etc/hosts && shift && exec "$@"' sh "$out.hosts" \
    "$bench" --benchmark_filter='BM_Poll_(Widget|PlainGets|WidgetOverPlain)' "$@"
else
  echo "bench: skipped, no private mount namespace here (needs root)"
fi
