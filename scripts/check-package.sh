#!/usr/bin/env bash
# check-package.sh: builds the Debian package in build-pkg (Release, no
# tests), checks its contents and control fields, unpacks it into a
# temporary root (never installs it system-wide) and runs the unpacked
# program under Xvfb: its window must show, with no OpenSSL libssl mapped,
# and a click on its cross must end it with exit code 0.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

if [ "${TOLVANE_PACKAGE_INNER:-}" = 1 ]; then
  program="$1"
  work="$(mktemp -d /tmp/tolvane-pkgrun.XXXXXX)"
  trap 'rm -rf "$work"' EXIT
  cd "$work"
  printf 'demo\r\n1234\r\n255\r\n0\r\n0' > config.txt
  QT_QPA_PLATFORM=xcb "$program" > program.log 2>&1 &
  widget=$!
  for _ in $(seq 100); do xdotool search --name '^Tolvane$' >/dev/null 2>&1 && break; sleep 0.1; done
  if ! xdotool search --name '^Tolvane$' >/dev/null 2>&1; then
    echo "package: the unpacked program showed no window"
    cat program.log
    kill "$widget" 2>/dev/null || true
    exit 1
  fi
  sleep 1
  # libcurl's GnuTLS flavour: OpenSSL's TLS library has no place here.
  if grep -q '/libssl\.so' "/proc/$widget/maps"; then
    echo "package: the program maps OpenSSL's libssl"
    kill "$widget"
    exit 1
  fi
  xdotool mousemove 299 10 click 1
  for _ in $(seq 200); do kill -0 "$widget" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$widget" 2>/dev/null; then
    echo "package: the program did not end within 20 s of the click on its cross"
    kill "$widget"
    exit 1
  fi
  status=0
  wait "$widget" || status=$?
  echo "package: the unpacked program showed its window and ended with exit code $status"
  exit "$status"
fi

build="$root/build-pkg"
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOLVANE_TESTS=OFF >/dev/null
fi
cmake --build "$build" -j 2 --target tolvane >/dev/null
rm -f "$build"/tolvane_*.deb
(cd "$build" && cpack -G DEB >cpack.log 2>&1) || { cat "$build/cpack.log"; exit 1; }
deb="$(ls "$build"/tolvane_*.deb)"
echo "package: built $(basename "$deb") ($(stat -c %s "$deb") bytes)"

failures=0
fail() { echo "package: $*"; failures=$((failures + 1)); }

installed=(bin/tolvane share/applications/tolvane.desktop
  share/icons/hicolor/128x128/apps/tolvane.png share/icons/hicolor/scalable/apps/tolvane.svg
  share/icons/hicolor/symbolic/apps/tolvane-symbolic.svg share/metainfo/org.tolvane.Tolvane.metainfo.xml)

unpacked="$(mktemp -d /tmp/tolvane-pkgroot.XXXXXX)"
trap 'rm -rf "$unpacked"' EXIT
cmake --install "$build" --prefix "$unpacked/prefix" >/dev/null
for path in "${installed[@]}"; do
  [ -f "$unpacked/prefix/$path" ] || fail "cmake --install did not put $path"
done
[ -z "$(find "$unpacked/prefix" -name '*simulator*')" ] || fail "cmake --install put the simulator"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$root/assets/tolvane.desktop" || fail "the desktop file is not valid"
fi

contents="$(dpkg-deb -c "$deb" | awk '{ print $NF }')"
for path in "${installed[@]}"; do
  grep -qxF "./usr/$path" <<<"$contents" || fail "./usr/$path is missing"
done
grep -q 'simulator' <<<"$contents" && fail "the simulator must not be in the package"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = tolvane ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = 1.0.0.0 ] || fail "Version is '$(field Version)'"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ -n "$(field Section)" ] || fail "no Section"
[ -n "$(field Description)" ] || fail "no Description"
depends="$(field Depends)"
for lib in libqt6core6 libqt6gui6 libqt6widgets6 libqt6dbus6 libqt6sql6 libqt6sql6-sqlite libqt6keychain1 libcurl3-gnutls libxcb1; do
  grep -qE "(^|, )$lib( |,|$)" <<<"$depends" || fail "Depends lacks $lib: $depends"
done
# libcurl's GnuTLS flavour: the OpenSSL one would bring OpenSSL along.
for lib in libcurl4 libssl3; do
  if grep -qE "(^|, )$lib( |,|$)" <<<"$depends"; then fail "Depends has $lib: $depends"; fi
done
echo "package: Depends: $depends"

dpkg -x "$deb" "$unpacked"
# The software centre's page as the package lays it out, with the entry and
# the icon it names.
if command -v appstreamcli >/dev/null; then
  appstreamcli validate-tree --no-net "$unpacked" || fail "the package's AppStream data is not valid"
fi
# The package's files are all it needs: its libraries come from the system.
if ldd "$unpacked/usr/bin/tolvane" | grep -q 'not found'; then
  fail "unresolved libraries: $(ldd "$unpacked/usr/bin/tolvane" | grep 'not found')"
fi

status=0
TOLVANE_PACKAGE_INNER=1 "$root/scripts/test-session.sh" \
  "$root/tests/support/xvfb.sh" 1024x768x24 "$0" "$unpacked/usr/bin/tolvane" || status=$?
[ "$status" -eq 0 ] || fail "the unpacked program ended with exit code $status"

if [ "$failures" -gt 0 ]; then
  echo "package: $failures check(s) failed"
  exit 1
fi
echo "package: all checks passed"
