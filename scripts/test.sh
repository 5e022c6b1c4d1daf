#!/usr/bin/env bash
# Sets up, builds and runs every test: once in a plain build, once with
# AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

scripts/setup.sh

export QT_QPA_PLATFORM=offscreen
# A sanitizer report ends the test with a failure.
export ASAN_OPTIONS="abort_on_error=0:halt_on_error=1:detect_leaks=1:exitcode=23"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"

echo "== build"
scripts/build.sh build
echo "== tests"
scripts/test-session.sh ctest --test-dir build --output-on-failure

echo "== build with sanitizers"
scripts/build.sh build-asan -DTOLVANE_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
echo "== tests with sanitizers"
scripts/test-session.sh ctest --test-dir build-asan --output-on-failure

echo "== fuzzing (bounded runs, sanitizers on)"
scripts/fuzz.sh

echo "== package"
scripts/check-package.sh
