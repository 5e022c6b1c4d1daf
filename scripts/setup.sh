#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need.
# Quiet and quick when everything is already there.
set -euo pipefail

packages=(
  cmake ninja-build g++ clang libclang-rt-dev pkg-config
  qt6-base-dev libqt6sql6-sqlite qtkeychain-qt6-dev libcpp-httplib-dev libbenchmark-dev libcurl4-gnutls-dev libssh2-1-dev
  libxcb1-dev
  dbus gnome-keyring libsecret-1-0 xvfb xauth x11-utils xdotool imagemagick fonts-wine fonts-dejavu-core
  qt6-l10n-tools qt6-tools-dev qt6-translations-l10n
  curl python3 dpkg-dev file desktop-file-utils appstream libglib2.0-bin openssl libssl-dev poppler-utils
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  # A Debian installed with a root password has no sudo: say what root must run.
  if ! command -v sudo >/dev/null; then
    {
      echo "setup: these Debian packages are missing: ${missing[*]}"
      echo "setup: there is no sudo here; run this as root (su -), then run this command again:"
      echo "  apt-get update && apt-get install -y --no-install-recommends ${missing[*]}"
    } >&2
    exit 1
  fi
  sudo="sudo"
fi

echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
