#!/usr/bin/env bash
# fbg-station's command line, on the real program, with no display at all
# (QT_QPA_PLATFORM=xcb and DISPLAY unset: a QApplication made without Qt's
# -platform option would abort). Our options go through the programs' shared
# parser; Qt's own options pass through to Qt. A bad value ends the program
# with status 2 and a message before any window; a case that starts takes a
# picture of the window and quits.
#   station_options.sh PATH_TO_FBG_STATION VERSION
set -u
station=$1
version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
# Recordings for --open: a run (good.csv and a rotated file of it) and a
# file of another run; rows with fixed columns, one channel of 30 sensors.
row() {
  printf '2026-03-10 10:00:%02d,1,' "$1"
  for _ in $(seq 30); do printf '1550000.0000,0.000000,'; done
  printf '\r\n'
}
for s in 1 2 3; do row "$s"; done >good-20260310-100000.csv
for s in 4 5 6; do row "$s"; done >good.csv
cp good.csv other.csv
# status | what the output holds ("shot": the window started and took its picture) | arguments
cases=(
  "0|shot|--lang=en -platform offscreen"
  "0|shot|--lang en -platform offscreen"
  "0|shot|-platform offscreen --lang=zh"
  "0|shot|-style fusion -platform offscreen --lang en"
  "0|shot|-platform offscreen --"
  "0|Usage: fbg-station|--help"
  "0|Usage: fbg-station|-h --lang=xx"
  "0|fbg-station $version|--version"
  "0|fbg-station $version|-V"
  "2|fbg-station: unknown language 'xx' for --lang: zh or en|--lang=xx -platform offscreen"
  "2|fbg-station: unknown language 'xx' for --lang: zh or en|--lang xx -platform offscreen"
  "2|fbg-station: unknown language '' for --lang: zh or en|--lang= -platform offscreen"
  "2|fbg-station: unknown language 'ZH' for --lang: zh or en|--lang ZH -platform offscreen"
  "2|fbg-station: unknown language 'de' for --lang: zh or en|--lang=de --help"
  "2|fbg-station: --lang: missing value|-platform offscreen --lang"
  "2|fbg-station: unknown argument extra (try --help)|--lang=en extra -platform offscreen"
  "2|fbg-station: unknown argument --bogus (try --help)|--bogus -platform offscreen"
  "0|shot|-platform offscreen --open good.csv"
  "0|shot|--open=good-20260310-100000.csv good.csv -platform offscreen"
  "0|shot|-platform offscreen --open good.csv -- good-20260310-100000.csv"
  "2|fbg-station: --open: |--open missing.csv -platform offscreen"
  "2|missing.csv|--open good.csv missing.csv -platform offscreen"
  "2|other.csv is not of the run of good.csv|--open good.csv other.csv -platform offscreen"
  "2|fbg-station: --open: missing value|-platform offscreen --open"
  "2|fbg-station: unknown argument extra (try --help)|-platform offscreen extra"
)
failed=0
for row in "${cases[@]}"; do
  IFS='|' read -r want expect args <<<"$row"
  rm -f shot.png
  # shellcheck disable=SC2086 # the arguments are word lists
  env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb FBG_SCREENSHOT=shot.png \
    FBG_SCREENSHOT_DELAY_MS=100 timeout 30 "$station" $args >out.txt 2>err.txt
  status=$?
  ok=1
  [ "$status" -eq "$want" ] || ok=0
  if [ "$expect" = shot ]; then
    { [ -s shot.png ] && ! grep -q "catalogue is missing" err.txt; } || ok=0
  else
    grep -qF -- "$expect" out.txt err.txt || ok=0
  fi
  if [ "$ok" -eq 0 ]; then
    echo "FAIL: fbg-station $args: status $status (want $want), expected '$expect';" \
      "stdout: $(head -c 300 out.txt) stderr: $(head -c 300 err.txt)"
    failed=1
  fi
done
[ "$failed" -eq 0 ] && echo "all ${#cases[@]} command-line cases passed"
exit "$failed"
