#!/usr/bin/env bash
# Sets up, builds and runs every test: once in a plain build, once with
# AddressSanitizer and UndefinedBehaviorSanitizer. Each stage says when it
# begins and how long it took: the whole run takes half an hour.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

# "42 s", "2 min 10 s"
took() {
  local seconds=$((SECONDS - $1))
  if [ "$seconds" -lt 60 ]; then
    echo "$seconds s"
  else
    echo "$((seconds / 60)) min $((seconds % 60)) s"
  fi
}
# stage NAME COMMAND...: a failed stage ends the run with its exit code.
stage() {
  local name="$1" began=$SECONDS status=0
  shift
  echo "== $name"
  "$@" || status=$?
  if [ "$status" -ne 0 ]; then
    echo "== $name failed after $(took "$began") (total $(took 0))"
    exit "$status"
  fi
  echo "== $name ($(took "$began"))"
}
SECONDS=0

stage setup scripts/setup.sh

export QT_QPA_PLATFORM=offscreen
# A sanitizer report ends the test with a failure.
export ASAN_OPTIONS="abort_on_error=0:halt_on_error=1:detect_leaks=1:exitcode=23"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"

stage build scripts/build.sh build
stage tests scripts/test-session.sh ctest --test-dir build --output-on-failure

stage "build with sanitizers" scripts/build.sh build-asan -DTOLVANE_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
stage "tests with sanitizers" scripts/test-session.sh ctest --test-dir build-asan --output-on-failure

stage "fuzzing: bounded runs, sanitizers on" scripts/fuzz.sh

stage package scripts/check-package.sh

echo "== all stages passed in $(took 0)"
