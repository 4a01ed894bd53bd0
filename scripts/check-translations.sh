#!/usr/bin/env bash
# Fails when the English catalogue lags behind the sources: a text marked for
# translation that has no English (new, empty or marked unfinished), or a
# catalogue that lupdate would change (texts gone from the sources, texts
# moved). Runs lupdate on a temporary copy; the catalogue itself is left alone.
#   scripts/check-translations.sh
set -euo pipefail
cd "$(dirname "$0")/.."
ts=translations/fbg-station_en.ts
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$ts" "$work/current.ts"
scripts/update-translations.sh "$work/current.ts"

failed=0
# lupdate writes each translation on the line after its source.
if grep -B1 -E 'type="(unfinished|vanished|obsolete)"|<translation>\s*</translation>|<translation */>' \
     "$work/current.ts" >"$work/missing.txt"; then
  echo "texts without a finished English translation:"
  grep -o '<source>.*</source>' "$work/missing.txt" | sed 's|</\?source>||g; s|^|  |'
  failed=1
fi
if ! diff -u "$ts" "$work/current.ts" >"$work/diff.txt"; then
  echo "$ts is not current with the sources (run scripts/update-translations.sh):"
  head -40 "$work/diff.txt"
  failed=1
fi
if [ "$failed" -ne 0 ]; then
  echo "translations: FAILED"
  exit 1
fi
echo "translations: every text has its English ($(grep -c '<message>' "$ts") texts)"
