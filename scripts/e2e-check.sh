#!/usr/bin/env bash
# The station end to end, then as a user gets it:
#   1. station_e2e (the window against fbg-sim) under Xvfb with the xcb platform;
#   2. the Debian package built with CPack, checked with lintian --pedantic,
#      its programs checked for hardening and stripping with readelf, its
#      copyright file checked to name every library they link, then
#      installed with apt-get;
#   3. the installed programs answer --help and --version with the package's
#      version and have manual pages, the desktop entry, icon and
#      documentation are in place, the web page's unit is accepted by
#      systemd-analyze and fbg-web, started as the unit starts it, serves the
#      installed page, and the installed station shows its window under Xvfb
#      and saves a picture of it.
# Usage: scripts/e2e-check.sh [BUILD_DIR]   (default: build)
# Safe to run again: the package is reinstalled over itself and every run
# works in a fresh temporary folder. Every step has a time bound.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
screen="-screen 0 1600x1000x24"
tmp=$(mktemp -d "${TMPDIR:-/tmp}/fbg-e2e-check.XXXXXX")
trap 'rm -rf "$tmp"' EXIT

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)

step() { echo "== $*"; }
ok() { echo "ok: $*"; }
fail() {
  echo "e2e-check: FAIL: $*" >&2
  exit 1
}

[ -f "$build/CMakeCache.txt" ] || fail "$build is no configured build folder (run ./run-tests first)"

step "building the programs and the driver in $build"
cmake --build "$build" --target station_e2e fbg_station fbg_sim_exe fbg_record fbg_web_exe >"$tmp/build.log" 2>&1 ||
  { tail -n 40 "$tmp/build.log" >&2; fail "build failed"; }
driver="$build/tests/e2e/station_e2e"
[ -x "$driver" ] || fail "$driver was not built (Qt missing?)"

step "station_e2e under Xvfb (xcb)"
# The driver bounds itself at 60 s; the outer bound covers Xvfb's start.
QT_QPA_PLATFORM=xcb timeout 120 xvfb-run -a -s "$screen" "$driver" ||
  fail "station_e2e failed (exit $?)"
ok "station_e2e passed under Xvfb"

step "Debian package"
rm -f "$build"/fbg-station_*.deb
(cd "$build" && timeout 900 cpack -G DEB >"$tmp/cpack.log" 2>&1) ||
  { cat "$tmp/cpack.log" >&2; fail "cpack failed"; }
debs=("$build"/fbg-station_*.deb)
[ "${#debs[@]}" -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one fbg-station_*.deb in $build"
deb=$(realpath "${debs[0]}")
ok "built $(basename "$deb") ($(stat -c %s "$deb") bytes)"

step "lintian --pedantic"
# Every tag, down to pedantic and info, fails the check; the ones kept on
# purpose are overridden with their reason in packaging/lintian-overrides.
# lintian counts overridden tags towards --fail-on when it shows them, so the
# overrides are listed first and the check runs without them.
echo "overridden on purpose:"
timeout 600 lintian --pedantic --display-info --show-overrides "$deb" 2>/dev/null | grep -E '^(O|N):' || true
lintian_cmd=(lintian --pedantic --display-info --fail-on error,warning,info,pedantic "$deb")
echo "\$ ${lintian_cmd[*]}"
timeout 600 "${lintian_cmd[@]}" || fail "lintian found problems in $(basename "$deb")"
ok "lintian clean"

step "the long description keeps the indent of every list item"
description=$(dpkg-deb -f "$deb" Description)
items=$(grep -c '^  - ' <<<"$description" || true)
[ "$items" -eq 4 ] || fail "$items of the description's 4 list items keep their indent:
$description"
ok "4 list items, each indented"

step "hardening of the packaged programs (readelf)"
unpacked="$tmp/unpacked"
dpkg-deb -x "$deb" "$unpacked"
scripts/check-hardening.sh --stripped "$unpacked"/usr/bin/* || fail "a packaged program lacks hardening"

step "the copyright file names every library the programs link"
copyright="$unpacked/usr/share/doc/fbg-station/copyright"
[ -f "$copyright" ] || fail "$copyright missing"
needed=$(for program in "$unpacked"/usr/bin/*; do
  readelf -dW "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'
done | sort -u)
for soname in $needed; do
  # libQt6Widgets.so.6 is named as libQt6Widgets, libstdc++.so.6 as libstdc++.
  name=${soname%%.so*}
  # The dynamic loader's name carries the architecture (ld-linux-x86-64).
  [[ $name == ld-linux* ]] && name=ld-linux
  grep -qF "$name" "$copyright" || fail "copyright does not name $name (linked as $soname)"
done
ok "named: $(echo $needed | tr '\n' ' ')"

step "installing $(basename "$deb")"
# --reinstall: a second run with the same version still installs this build.
DEBIAN_FRONTEND=noninteractive timeout 600 "${sudo_cmd[@]}" apt-get install -y -qq --reinstall \
  "$deb" >"$tmp/apt.log" 2>&1 || { cat "$tmp/apt.log" >&2; fail "apt-get install failed"; }
status=$(dpkg-query -W -f='${Status} ${Version}' fbg-station 2>/dev/null || true)
[[ $status == "install ok installed"* ]] || fail "fbg-station not installed: $status"
ok "installed: fbg-station ${status##* }"

step "installed files"
version=${status##* }
upstream=${version%-*}
for program in fbg-station fbg-sim fbg-record fbg-web; do
  [ -x "/usr/bin/$program" ] || fail "/usr/bin/$program missing"
  # No display: the station must answer both before it needs one.
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb timeout 10 "/usr/bin/$program" --help 2>&1) ||
    fail "/usr/bin/$program --help failed"
  [ -n "$out" ] || fail "/usr/bin/$program --help printed nothing"
  ok "/usr/bin/$program --help: $(head -n 1 <<<"$out")"
  if [ "$program" = fbg-station ] || grep -q -- '--version' <<<"$out"; then
    v=$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb timeout 10 "/usr/bin/$program" --version 2>&1) ||
      fail "/usr/bin/$program --version failed: $v"
    first=$(head -n 1 <<<"$v")
    [[ $first == "$program "* && $first == *" $upstream" ]] ||
      fail "/usr/bin/$program --version says '$first', the package is $version"
    ok "/usr/bin/$program --version: $v"
  else
    echo "skip: /usr/bin/$program has no --version yet"
  fi
  page=$(man -w "$program" 2>&1) || fail "no manual page for $program: $page"
  title=$(zcat "$page" | sed -n '/^\.TH /p')
  grep -q "^\.TH \"\?${program^^}\"\? .*\"$program $upstream\"" <<<"$title" ||
    fail "$page does not carry version $upstream: $title"
  ok "man -w $program: $page"
done
desktop=/usr/share/applications/fbg-station.desktop
[ -f "$desktop" ] || fail "$desktop missing"
# Started from the menu, the station works in its own data folder: the entry says so.
grep -qx 'Exec=env FBG_STATION_FROM_MENU=1 fbg-station' "$desktop" ||
  fail "$desktop does not start fbg-station as started from the menu"
grep -qx 'Icon=fbg-station' "$desktop" || fail "$desktop does not name the fbg-station icon"
grep -qx "X-FBG-Station-Version=$upstream" "$desktop" || fail "$desktop does not carry version $upstream"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$desktop" || fail "$desktop is not a valid desktop entry"
fi
ok "$desktop"
icon=/usr/share/icons/hicolor/128x128/apps/fbg-station.png
[ -f "$icon" ] || fail "$icon missing"
[ "$(head -c 8 "$icon" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "$icon is no PNG"
ok "$icon"
doc=/usr/share/doc/fbg-station
for f in copyright changelog.Debian.gz README.md; do
  [ -f "$doc/$f" ] || fail "$doc/$f missing"
done
newest=$(zcat "$doc/changelog.Debian.gz" | sed -n 1p)
[[ $newest == "fbg-station ($version) "* ]] ||
  fail "$doc/changelog.Debian.gz does not start with version $version: $newest"
# Every picture and document the README links to is installed beside it.
links=$(grep -o '](\([^)#]*\)' "$doc/README.md" | sed 's/^](//' | grep -v '://' | sort -u || true)
for link in $links; do
  [ -f "$doc/$link" ] || fail "README.md links to $link, which is not in $doc"
done
ok "$doc: copyright, changelog, README.md and the $(wc -w <<<"$links") files it links"

step "the web page's service"
unit=/lib/systemd/system/fbg-web.service
for f in "$unit" /etc/fbg-station/web.conf /usr/share/fbg-station/web/index.html \
         /usr/share/javascript/dygraphs/dygraph.min.js; do
  [ -f "$f" ] || fail "$f missing"
done
# The installed unit as it is, its manual page included.
remarks=$(systemd-analyze verify --man=yes "$unit" 2>&1) || fail "systemd-analyze verify $unit: $remarks"
! grep -q "fbg-web" <<<"$remarks" || fail "systemd-analyze verify $unit: $remarks"
ok "systemd-analyze verify accepts $unit"
# Started as the unit starts it (no systemd here to ask), on a free port
# instead of the example's: the page, its chart library and the JSON answer.
exec_start=$(sed -n 's/^ExecStart=//p' "$unit")
web_args=$(env -i sh -c '. /etc/fbg-station/web.conf && printf %s "$FBG_WEB_ARGS"')
web_port=0
for _ in $(seq 20); do
  candidate=$((20000 + RANDOM % 20000))
  (exec 3<>"/dev/tcp/127.0.0.1/$candidate") 2>/dev/null || { web_port=$candidate; break; }
done
[ "$web_port" -ne 0 ] || fail "no free loopback port for fbg-web"
# Until the started fbg-web answers its API (10 s at most).
wait_for_web() {
  for _ in $(seq 50); do
    curl -sf "http://127.0.0.1:$web_port/api/stations" >/dev/null && return
    sleep 0.2
  done
}
# shellcheck disable=SC2086 # the unit's and the file's arguments split as systemd splits them
${exec_start%\$FBG_WEB_ARGS} $web_args --listen "127.0.0.1:$web_port" >"$tmp/web.log" 2>&1 &
web_pid=$!
wait_for_web
curl -sf "http://127.0.0.1:$web_port/" | cmp -s - /usr/share/fbg-station/web/index.html ||
  { kill "$web_pid"; cat "$tmp/web.log" >&2; fail "the installed fbg-web does not serve the installed page"; }
curl -sf "http://127.0.0.1:$web_port/js/dygraphs/dygraph.min.js" |
  cmp -s - /usr/share/javascript/dygraphs/dygraph.min.js ||
  { kill "$web_pid"; fail "the installed fbg-web does not serve Debian's chart library"; }
kill "$web_pid"
wait "$web_pid" || true
ok "fbg-web as its service starts it serves the installed page and chart library"

# Started by hand, without the unit's --page-dir, it finds the page beside
# itself, whatever install prefix the build was configured with.
# shellcheck disable=SC2086 # the file's arguments split as the unit splits them
/usr/bin/fbg-web $web_args --listen "127.0.0.1:$web_port" >"$tmp/web-by-hand.log" 2>&1 &
web_pid=$!
wait_for_web
curl -sf "http://127.0.0.1:$web_port/" | cmp -s - /usr/share/fbg-station/web/index.html ||
  { kill "$web_pid"; cat "$tmp/web-by-hand.log" >&2; fail "fbg-web started by hand does not find the installed page"; }
grep -q "page /usr/bin/../share/fbg-station/web)" "$tmp/web-by-hand.log" ||
  { kill "$web_pid"; cat "$tmp/web-by-hand.log" >&2; fail "fbg-web started by hand serves a page other than the installed one"; }
kill "$web_pid"
wait "$web_pid" || true
ok "fbg-web started by hand serves the installed page"

step "the installed station under Xvfb"
picture="$tmp/station.png"
# Started in an empty folder, so its config.ini lands there; with
# FBG_SCREENSHOT it saves a picture of its window and quits by itself.
(cd "$tmp" && FBG_SCREENSHOT="$picture" QT_QPA_PLATFORM=xcb \
  timeout 60 xvfb-run -a -s "$screen" /usr/bin/fbg-station) >"$tmp/station.log" 2>&1 ||
  { cat "$tmp/station.log" >&2; fail "the installed fbg-station did not run"; }
[ -s "$picture" ] || { cat "$tmp/station.log" >&2; fail "no picture of the window at $picture"; }
[ "$(head -c 8 "$picture" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] ||
  fail "$picture is no PNG"
ok "the installed station showed its window ($(stat -c %s "$picture") bytes of PNG)"

echo "e2e-check: all checks passed"
