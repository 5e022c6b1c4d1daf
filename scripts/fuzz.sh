#!/usr/bin/env bash
# fuzz.sh [SCALE]: builds the libFuzzer targets in build-fuzz (clang,
# AddressSanitizer, UndefinedBehaviorSanitizer) and runs each one for a
# bounded number of inputs on a copy of its seed corpus, so the repository is
# never changed. SCALE multiplies the run counts (default 1: about a minute
# on two cores). Any crash, leak, timeout or disagreement fails the script.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
scale="${1:-1}"
build="$root/build-fuzz"

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++ -DTOLVANE_FUZZ=ON -DTOLVANE_TESTS=OFF >/dev/null
fi
cmake --build "$build" -j 2 --target fuzzers >/dev/null

scratch="$(mktemp -d /tmp/tolvane-fuzz.XXXXXX)"
trap 'rm -rf "$scratch"' EXIT

export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=1"

# target, runs, dictionary
targets=(
  "fuzz_int_parser 700000 int_parser.dict"
  "fuzz_config_reader 500000 config_reader.dict"
  "fuzz_html_text 15000 html_text.dict"
  "fuzz_charge_limit 1000000 charge_limit.dict"
  "fuzz_price_feed 100000 price_feed.dict"
  "fuzz_market_tariff 300000 market_tariff.dict"
)

status=0
for entry in "${targets[@]}"; do
  read -r target runs dict <<<"$entry"
  runs=$((runs * scale))
  corpus="$scratch/$target"
  cp -r "$root/fuzz/corpus/$target" "$corpus"
  log="$scratch/$target.log"
  start=$(date +%s)
  # Absolute paths: the config reader works in a folder of its own.
  if "$build/fuzz/$target" -runs="$runs" -max_total_time=$((40 * scale)) -timeout=10 \
      -rss_limit_mb=2048 -dict="$root/fuzz/$dict" -artifact_prefix="$scratch/" \
      -print_final_stats=1 "$corpus" >"$log" 2>&1; then
    last="$(grep -E '^#[0-9]+' "$log" | tail -1)"
    done_runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")"
    echo "fuzz: $target ok: $done_runs of $runs inputs in $(( $(date +%s) - start )) s;" \
      "$(grep -oE 'cov: [0-9]+ ft: [0-9]+ corp: [0-9]+/[0-9]+[a-zA-Z]*' <<<"$last")"
  else
    status=1
    echo "fuzz: $target FAILED; the end of its log:"
    tail -60 "$log"
    for artifact in "$scratch"/crash-* "$scratch"/leak-* "$scratch"/timeout-* "$scratch"/oom-*; do
      [ -e "$artifact" ] || continue
      mkdir -p "$build/findings"
      cp "$artifact" "$build/findings/$target-$(basename "$artifact")"
      echo "fuzz: input kept as $build/findings/$target-$(basename "$artifact")"
    done
  fi
done
exit $status
