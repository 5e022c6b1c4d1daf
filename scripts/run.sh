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

# The strip would show "?" against a simulator that is not there: wait until
# it listens, and stop with its reason when it cannot (the port is taken).
listening() { grep -qs '^listening on ' build/simulator.log; }
for _ in $(seq 100); do
  listening && break
  if ! kill -0 "$simulator" 2>/dev/null; then
    {
      echo "run: the simulator did not start:"
      sed 's/^/  /' build/simulator.log
      echo "run: another program (a simulator left running?) may hold its port;" \
        "ss -ltnp 'sport = :8091' names it."
    } >&2
    exit 1
  fi
  sleep 0.1
done
if ! listening; then
  echo "run: the simulator did not say it listens within 10 s; its log is build/simulator.log" >&2
  exit 1
fi

# The widget reads and writes config.txt in its working folder.
mkdir -p "${TOLVANE_HOME:-$HOME/.local/share/tolvane}"
cd "${TOLVANE_HOME:-$HOME/.local/share/tolvane}"
"$root/build/tolvane"
