#!/usr/bin/env bash
# Sets up, builds and starts the widget against the bundled charger
# simulator (charger "demo", PIN "1234"). The simulator stops with the widget.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

scripts/setup.sh
# Only what the demo needs: the tests are built by scripts/test.sh.
scripts/build.sh build --target tolvane --target tolvane-simulator

build/simulator/tolvane-simulator --charger demo --pin 1234 > build/simulator.log 2>&1 &
simulator=$!
trap 'kill "$simulator" 2>/dev/null; wait "$simulator" 2>/dev/null || true' EXIT

# The widget reads and writes config.txt in its working folder.
mkdir -p "${TOLVANE_HOME:-$HOME/.local/share/tolvane}"
cd "${TOLVANE_HOME:-$HOME/.local/share/tolvane}"
"$root/build/tolvane"
