#!/usr/bin/env bash
# Gathers the translatable texts of the program's sources and forms into
# the translation files (new texts come in unfinished; gone ones are dropped).
# Usage: scripts/update-translations.sh [TS_FILE...]   (default: i18n/*.ts)
set -euo pipefail
cd "$(dirname "$0")/.."
lupdate=$(command -v lupdate || echo /usr/lib/qt6/bin/lupdate)
files=("$@")
[ ${#files[@]} -eq 0 ] && files=(i18n/*.ts)
"$lupdate" -silent -locations none -no-obsolete -extensions cpp,h,ui \
  app widget dialogs report charge config service base -ts "${files[@]}"
