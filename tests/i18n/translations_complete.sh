#!/usr/bin/env bash
# Fails when the sources hold a translatable text that a translation file
# lacks (or one the sources no longer have), or when a text is unfinished;
# names the texts. Usage: translations_complete.sh [TS_FILE...]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
files=("$@")
[ ${#files[@]} -eq 0 ] && files=("$root"/i18n/*.ts)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
status=0
for ts in "${files[@]}"; do
  cp "$ts" "$tmp/current.ts"
  "$root/scripts/update-translations.sh" "$tmp/current.ts"
  python3 - "$ts" "$tmp/current.ts" <<'PY' || status=1
import sys, xml.etree.ElementTree as ET

def messages(path):
    found = {}
    for context in ET.parse(path).getroot().iter("context"):
        name = context.findtext("name")
        for m in context.iter("message"):
            key = (name, m.findtext("source"), m.findtext("comment") or "")
            found[key] = m.find("translation").get("type") or ""
    return found

committed, fresh = messages(sys.argv[1]), messages(sys.argv[2])
problems = []
for key in sorted(fresh.keys() - committed.keys()):
    problems.append("not in the translation file: %s: %r" % key[:2])
for key in sorted(committed.keys() - fresh.keys()):
    problems.append("no longer in the sources: %s: %r" % key[:2])
for key, kind in sorted(committed.items()):
    if kind in ("unfinished", "vanished", "obsolete"):
        problems.append("%s: %s: %r" % (kind, *key[:2]))
for p in problems:
    print("%s: %s" % (sys.argv[1], p))
sys.exit(1 if problems else 0)
PY
done
exit $status
