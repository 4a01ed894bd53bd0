#!/usr/bin/env bash
# Brings translations/fbg-station_en.ts up to date with the texts marked for
# translation in the window's sources (tr, QT_TR_NOOP, QT_TRANSLATE_NOOP).
# New texts come in unfinished; texts gone from the sources are dropped.
#   scripts/update-translations.sh [TS_FILE]   (default: translations/fbg-station_en.ts)
set -euo pipefail
cd "$(dirname "$0")/.."
ts=${1:-translations/fbg-station_en.ts}
lupdate=${LUPDATE:-/usr/lib/qt6/bin/lupdate}
[ -x "$lupdate" ] || lupdate=$(command -v lupdate)
# No line numbers in the file: it changes only when a text does.
"$lupdate" -silent -no-obsolete -locations none -source-language zh_CN -target-language en \
  -I . ui apps/station -ts "$ts"
