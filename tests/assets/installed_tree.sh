#!/usr/bin/env bash
# installed_tree.sh BUILD: installs the build into a temporary prefix and
# checks what the desktop reads there: the software centre's page, the
# desktop entry it launches, and the icons.
set -euo pipefail
prefix="$(mktemp -d /tmp/tolvane-tree.XXXXXX)"
trap 'rm -rf "$prefix"' EXIT
cmake --install "$1" --prefix "$prefix/usr" >/dev/null
appstreamcli validate-tree --no-net "$prefix"
share="$prefix/usr/share"
# AppStream does not look for the files the page names.
launchable="$(sed -n 's:.*<launchable type="desktop-id">\(.*\)</launchable>.*:\1:p' \
  "$share"/metainfo/*.metainfo.xml)"
desktop-file-validate "$share/applications/$launchable"
for icon in scalable/apps/tolvane.svg symbolic/apps/tolvane-symbolic.svg; do
  [ -f "$share/icons/hicolor/$icon" ] || { echo "not installed: $icon"; exit 1; }
done
