#!/usr/bin/env bash
# fbg-station --lang: a bad value ends the program with status 2 and a
# message before any window; zh and en start it (it takes a picture and quits).
#   station_lang_option.sh PATH_TO_FBG_STATION
set -u
station=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
failed=0
for args in "--lang" "--lang xx" "--lang=" "--lang=de" "--lang ZH" "--lang=en extra"; do
  # shellcheck disable=SC2086 # the cases are word lists
  "$station" $args -platform offscreen >out.txt 2>err.txt
  status=$?
  if [ "$status" -ne 2 ] || ! [ -s err.txt ]; then
    echo "FAIL: fbg-station $args: status $status, stderr: $(cat err.txt)"
    failed=1
  fi
done
for args in "--lang en" "--lang=zh" "-platform offscreen --lang=en"; do
  rm -f shot.png
  # shellcheck disable=SC2086
  FBG_SCREENSHOT=shot.png FBG_SCREENSHOT_DELAY_MS=100 timeout 30 "$station" $args \
    -platform offscreen >out.txt 2>err.txt
  status=$?
  if [ "$status" -ne 0 ] || ! [ -s shot.png ] || grep -q "catalogue is missing" err.txt; then
    echo "FAIL: fbg-station $args: status $status, stderr: $(cat err.txt)"
    failed=1
  fi
done
[ "$failed" -eq 0 ] && echo "all --lang cases passed"
exit "$failed"
