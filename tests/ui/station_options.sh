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
