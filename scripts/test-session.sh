#!/usr/bin/env bash
# test-session.sh COMMAND...: runs COMMAND with a private HOME, its own D-Bus
# session and an unlocked gnome-keyring, so tests never touch the real
# user's keyring or settings.
set -euo pipefail

if [ "${TOLVANE_IN_TEST_SESSION:-}" != 1 ]; then
  scratch="$(mktemp -d /tmp/tolvane-test.XXXXXX)"
  trap 'rm -rf "$scratch"' EXIT
  mkdir -p "$scratch/home" "$scratch/data" "$scratch/config" "$scratch/runtime"
  chmod 700 "$scratch/runtime"
  export HOME="$scratch/home" XDG_DATA_HOME="$scratch/data" XDG_CONFIG_HOME="$scratch/config"
  export XDG_RUNTIME_DIR="$scratch/runtime" TOLVANE_IN_TEST_SESSION=1
  unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS
  # Not exec: the trap must still remove the scratch folder.
  dbus-run-session -- "$0" "$@"
  exit $?
fi

# An empty password would make the daemon ask for one on a prompt.
echo -n tolvane-test | gnome-keyring-daemon --unlock --components=secrets --daemonize >/dev/null
exec "$@"
