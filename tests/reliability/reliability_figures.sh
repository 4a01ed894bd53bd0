#!/usr/bin/env bash
# Reliability figures: hostile and faulty conditions run against the real
# programs (fbg-record fed by fbg-sim or by hand-made datagrams), and per
# family the number of variants tried and how many held. Held means: no
# crash, no hang, a clear message where something went wrong, nothing lost
# without being reported, the settings file never destroyed.
#
#   tests/reliability/reliability_figures.sh [--quick] [BUILD_DIR]
#
# --quick runs the short variants (a few seconds each; CI runs these); the
# full run adds a 20 s flood and longer outages. Exit status 0 when every
# variant tried held, 1 otherwise.
set -uo pipefail

quick=0
if [ "${1:-}" = "--quick" ]; then
  quick=1
  shift
fi
build=$(cd "${1:-build}" && pwd)
record="$build/apps/record/fbg-record"
sim="$build/tools/fbg_sim/fbg-sim"
for program in "$record" "$sim"; do
  [ -x "$program" ] || { echo "missing $program (build first)" >&2; exit 2; }
done

work=$(mktemp -d /tmp/fbg-reliability.XXXXXX)
cleanup() {
  chmod -R u+rwx "$work" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

declare -A tried held
families=()
failures=()

# verdict FAMILY NAME OK [WHY]
verdict() {
  local family=$1 name=$2 ok=$3 why=${4:-}
  if [ -z "${tried[$family]+x}" ]; then
    families+=("$family")
    tried[$family]=0
    held[$family]=0
  fi
  tried[$family]=$((tried[$family] + 1))
  if [ "$ok" = 1 ]; then
    held[$family]=$((held[$family] + 1))
  else
    failures+=("$family / $name: $why")
  fi
}

free_port() {
  local p
  for _ in $(seq 50); do
    p=$((20000 + RANDOM % 30000))
    if ! ss -Hlun "sport = :$p" 2>/dev/null | grep -q .; then
      echo "$p"
      return
    fi
  done
  echo 27070
}

# The value of a "name: value" line of fbg-record's report.
report_value() { sed -n "s/^$2: \([0-9]*\).*/\1/p" "$1" | head -1; }

# Every row holds exactly one time stamp and ends in CR LF: nothing torn or glued.
rows_whole() {
  local file=$1
  [ -s "$file" ] || return 0
  [ "$(tail -c 2 "$file" | od -An -tx1 | tr -d ' ')" = "0d0a" ] || return 1
  local row=$'^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9:.]+,[^:]*\r$'
  ! LC_ALL=C grep -aEv "$row" "$file" | grep -q .
}

# Starts fbg-record in folder $1 with the remaining arguments; sets rec_pid.
start_record() {
  local dir=$1
  shift
  (cd "$dir" && exec timeout -s KILL 120 "$record" "$@" >out.txt 2>err.txt) &
  rec_pid=$!
  for _ in $(seq 100); do
    grep -q '^recording:' "$dir/out.txt" 2>/dev/null && return 0
    kill -0 "$rec_pid" 2>/dev/null || return 0
    sleep 0.05
  done
}

# Waits for fbg-record; sets rec_status (124/137 = hung, above 128 = signal).
wait_record() {
  wait "$rec_pid"
  rec_status=$?
}

send_file_as_datagram() {  # PORT FILE: one datagram holding the file
  exec 3>"/dev/udp/127.0.0.1/$1"
  cat "$2" >&3
  exec 3>&-
}

# ---- hostile UDP ------------------------------------------------------------

hostile_udp() {
  local name=$1 maker=$2
  local dir="$work/udp-$name" port
  mkdir -p "$dir"
  port=$(free_port)
  start_record "$dir" --udp "$port" --out rows.csv --rate 20 --duration 3
  "$maker" "$port" "$dir"
  # Good frames after the hostile ones must still be decoded.
  "$sim" --udp "127.0.0.1:$port" --rate 200 --frames 100 >"$dir/sim.txt" 2>&1
  wait_record
  local decoded
  decoded=$(report_value "$dir/out.txt" "frames decoded")
  if [ "$rec_status" -ne 0 ]; then
    verdict "hostile UDP" "$name" 0 "exit $rec_status: $(tail -2 "$dir/err.txt")"
  elif [ "${decoded:-0}" -lt 99 ]; then
    verdict "hostile UDP" "$name" 0 "only ${decoded:-0} good frames decoded after it"
  elif ! rows_whole "$dir/rows.csv"; then
    verdict "hostile UDP" "$name" 0 "torn rows"
  else
    verdict "hostile UDP" "$name" 1
  fi
}

udp_random() {
  for _ in 1 2 3 4 5; do
    head -c 1400 /dev/urandom >"$2/d.bin"
    send_file_as_datagram "$1" "$2/d.bin"
  done
}
udp_truncated() {
  "$sim" --out "$2/cap.bin" --frames 20 --channels 8 --sensors 10 >/dev/null 2>&1
  for n in 3 17 100 333; do
    head -c "$n" "$2/cap.bin" >"$2/d.bin"
    send_file_as_datagram "$1" "$2/d.bin"
  done
}
udp_markers_in_payload() {
  for _ in 1 2 3; do
    { printf '\xff\xff\x00\x00\x02\x03\x01'; head -c 200 /dev/urandom; printf '\xff\xff\xff\xff\xff'; } >"$2/d.bin"
    send_file_as_datagram "$1" "$2/d.bin"
  done
}
udp_huge_counts() {
  # Spectrum headers announcing 65,535 samples, 63 channels, 255 peaks a channel.
  : >"$2/d.bin"
  for _ in $(seq 1500); do printf '\xff\xff\x00\x00\x40\xfe\xfe' >>"$2/d.bin"; done
  send_file_as_datagram "$1" "$2/d.bin"
  { printf '\xff\xff\x00\x00\x3f'; head -c 63 /dev/zero | tr '\0' '\377'; } >"$2/d.bin"
  send_file_as_datagram "$1" "$2/d.bin"
  { printf '\xff\xff\x00\x00\x20'; head -c 32 /dev/zero | tr '\0' '\376'; } >"$2/d.bin"
  send_file_as_datagram "$1" "$2/d.bin"
}
udp_largest_datagram() {
  head -c 65507 /dev/urandom >"$2/d.bin"
  send_file_as_datagram "$1" "$2/d.bin"
}

flood_while_recording_buffered() {
  local seconds=$1
  local dir="$work/udp-flood" port
  mkdir -p "$dir"
  port=$(free_port)
  start_record "$dir" --udp "$port" --out rows.csv --rate 1000 --buffered --duration $((seconds + 2))
  "$sim" --udp "127.0.0.1:$port" --rate 0 --channels 32 --sensors 30 --duration "$seconds" \
    >"$dir/sim.txt" 2>&1
  wait_record
  local written lines
  written=$(report_value "$dir/out.txt" "rows written")
  lines=$(cat "$dir"/rows.csv "$dir"/kx*.csv 2>/dev/null | wc -l)
  if [ "$rec_status" -ne 0 ]; then
    verdict "hostile UDP" "flood ${seconds}s, buffered" 0 "exit $rec_status"
  elif [ "${written:-x}" != "$lines" ]; then
    verdict "hostile UDP" "flood ${seconds}s, buffered" 0 "reported $written rows, files hold $lines"
  else
    verdict "hostile UDP" "flood ${seconds}s, buffered" 1
  fi
}

# ---- damaged config.ini -----------------------------------------------------

# config_case NAME MAKER EXPECT_WARNING(0/1)
config_case() {
  local name=$1 maker=$2 warn=$3
  local dir="$work/ini-$name" port before after
  mkdir -p "$dir"
  "$maker" "$dir"
  before=$(cd "$dir" && { [ -f config.ini ] && sha256sum config.ini || ls -la config.ini 2>&1; } | head -c 200)
  port=$(free_port)
  start_record "$dir" --udp "$port" --out rows.csv --rate 20 --duration 1.5
  "$sim" --udp "127.0.0.1:$port" --rate 100 --frames 50 >"$dir/sim.txt" 2>&1
  wait_record
  after=$(cd "$dir" && { [ -f config.ini ] && sha256sum config.ini || ls -la config.ini 2>&1; } | head -c 200)
  if [ "$rec_status" -ne 0 ]; then
    verdict "damaged config.ini" "$name" 0 "exit $rec_status: $(tail -1 "$dir/err.txt")"
  elif [ "$warn" = 1 ] && ! grep -q "Settings not read from" "$dir/err.txt"; then
    verdict "damaged config.ini" "$name" 0 "no warning"
  elif [ "$warn" = 0 ] && grep -q "Settings not read from" "$dir/err.txt"; then
    verdict "damaged config.ini" "$name" 0 "warned about a readable file"
  elif [ "$before" != "$after" ]; then
    verdict "damaged config.ini" "$name" 0 "config.ini changed"
  else
    verdict "damaged config.ini" "$name" 1
  fi
}

ini_garbage() { head -c 100000 /dev/urandom >"$1/config.ini"; }
ini_10mb() { { printf '[WL0]\nCH1_S1=1550000\n'; head -c 10000000 /dev/zero | tr '\0' 'x'; } >"$1/config.ini"; }
ini_100k_keys() { { echo '[WL0]'; seq 1 100000 | sed 's/.*/K&=&/'; } >"$1/config.ini"; }
ini_long_lines() { { echo '[WL0]'; printf 'CH1_S1=%s\n' "$(head -c 100000 /dev/zero | tr '\0' 9)"; } >"$1/config.ini"; }
ini_nul_bytes() { printf '[WL0]\nCH1\0_S1=1\n\0\0\0\nCH1_S2=2\n' >"$1/config.ini"; }
ini_cr_only() { printf '[WL0]\rCH1_S1=1550000\r' >"$1/config.ini"; }
ini_lf_only() { printf '[WL0]\nCH1_S1=1550000\n' >"$1/config.ini"; }
ini_duplicate_sections() { printf '[WL0]\nCH1_S1=1\n[wl0]\nCH1_S1=2\n[WL0]\n' >"$1/config.ini"; }
ini_odd_numbers() {
  printf '[FUNB]\nCH1_S1=nan\nCH1_S2=inf\nCH1_S3=1e400\nCH1_S4=-0\nCH1_S5=0x10\nCH1_S6=\n' >"$1/config.ini"
}
ini_read_only() { printf '[WL0]\nCH1_S1=1550000\n' >"$1/config.ini"; chmod 444 "$1/config.ini"; }
ini_folder() { mkdir "$1/config.ini"; touch "$1/config.ini/keep"; }
ini_symlink() { printf '[WL0]\nCH1_S1=1550000\n' >"$1/real.ini"; ln -s real.ini "$1/config.ini"; }
ini_dangling_symlink() { ln -s gone.ini "$1/config.ini"; }
ini_symlink_loop() { ln -s a.ini "$1/config.ini"; ln -s config.ini "$1/a.ini"; }
ini_fifo() { mkfifo "$1/config.ini"; }
ini_utf16() { printf '\xff\xfe[\0W\0L\0\x30\0]\0\n\0' >"$1/config.ini"; }

# ---- file-system faults during recording --------------------------------------

fs_case() {
  local name=$1 out=$2 expect_exit=$3 message=$4
  local dir="$work/fs-$name" port
  mkdir -p "$dir"
  port=$(free_port)
  start_record "$dir" --udp "$port" --out "$out" --rate 20 --duration 1
  "$sim" --udp "127.0.0.1:$port" --rate 100 --frames 50 >"$dir/sim.txt" 2>&1
  wait_record
  if [ "$rec_status" -ne "$expect_exit" ]; then
    verdict "file-system faults" "$name" 0 "exit $rec_status"
  elif ! grep -qi "$message" "$dir/err.txt"; then
    verdict "file-system faults" "$name" 0 "no message: $(tail -1 "$dir/err.txt")"
  else
    verdict "file-system faults" "$name" 1
  fi
}

fs_full_disk() {
  # A full disk, as the file-size limit makes one: writes are cut short.
  local dir="$work/fs-full" port
  mkdir -p "$dir"
  port=$(free_port)
  (cd "$dir" && trap '' XFSZ && ulimit -f 8 &&
    exec timeout -s KILL 60 "$record" --udp "$port" --out rows.csv --rate 200 --duration 2 \
      >out.txt 2>err.txt) &
  rec_pid=$!
  sleep 0.3
  "$sim" --udp "127.0.0.1:$port" --rate 500 --frames 800 >"$dir/sim.txt" 2>&1
  wait_record
  local lost written lines
  lost=$(report_value "$dir/out.txt" "rows lost to write errors")
  written=$(report_value "$dir/out.txt" "rows written")
  lines=$(wc -l <"$dir/rows.csv")
  if [ "$rec_status" -ne 1 ] || [ -z "$lost" ]; then
    verdict "file-system faults" "disk full" 0 "exit $rec_status, lost '${lost}'"
  elif ! grep -q "Write failed" "$dir/err.txt"; then
    verdict "file-system faults" "disk full" 0 "no message"
  elif ! rows_whole "$dir/rows.csv" || [ "$written" != "$lines" ]; then
    verdict "file-system faults" "disk full" 0 "torn rows or $written reported for $lines"
  else
    verdict "file-system faults" "disk full" 1
  fi
}

fs_deleted() {
  local dir="$work/fs-deleted" port
  mkdir -p "$dir"
  port=$(free_port)
  start_record "$dir" --udp "$port" --out rows.csv --rate 50 --duration 3
  "$sim" --udp "127.0.0.1:$port" --rate 100 --duration 3 >"$dir/sim.txt" 2>&1 &
  local sim_pid=$!
  sleep 1
  rm -f "$dir/rows.csv"
  wait "$sim_pid"
  wait_record
  if [ "$rec_status" -gt 1 ]; then
    verdict "file-system faults" "file deleted while recording" 0 "exit $rec_status"
  elif [ "$rec_status" -eq 0 ] && [ ! -s "$dir/rows.csv" ]; then
    verdict "file-system faults" "file deleted while recording" 0 \
      "exit 0, $(report_value "$dir/out.txt" "rows written") rows reported, no file left"
  else
    verdict "file-system faults" "file deleted while recording" 1
  fi
}

# ---- device loss over a pseudo-terminal ------------------------------------------

device_loss() {
  local down=$1 duration=$2
  local dir="$work/pty-$down" link rate=50
  mkdir -p "$dir"
  link="$dir/device"
  "$sim" --pty --pty-link "$link" --rate 100 --reopen-after 2 --down-for "$down" \
    --duration "$duration" >"$dir/sim.txt" 2>&1 &
  local sim_pid=$!
  for _ in $(seq 100); do [ -L "$link" ] && break; sleep 0.05; done
  start_record "$dir" --serial "$link" --out rows.csv --rate "$rate" --duration "$((duration - 1))"
  wait_record
  kill "$sim_pid" 2>/dev/null
  wait "$sim_pid" 2>/dev/null
  local outages lines expected lost
  outages=$(grep -c "Serial device lost" "$dir/err.txt")
  lines=$(wc -l <"$dir/rows.csv")
  expected=$(( (duration - 1) * rate ))
  lost=$(( expected - lines ))
  if [ "$outages" -gt 0 ]; then
    echo "  device loss, ${down}s away: $outages outage(s), $(awk -v l="$lost" -v o="$outages" -v r="$rate" \
      'BEGIN { printf "%.2f", l / o / r }') s of samples lost per outage (${lost} of ${expected} samples)"
  fi
  if [ "$rec_status" -ne 0 ]; then
    verdict "device loss" "${down}s outages" 0 "exit $rec_status"
  elif [ "$outages" -eq 0 ] || ! grep -q "Serial device back" "$dir/err.txt"; then
    verdict "device loss" "${down}s outages" 0 "loss or return not reported"
  elif ! rows_whole "$dir/rows.csv"; then
    verdict "device loss" "${down}s outages" 0 "torn rows"
  else
    verdict "device loss" "${down}s outages" 1
  fi
}

# ---- signals mid-burst -------------------------------------------------------------

signal_case() {
  local sig=$1 mode=$2
  local dir="$work/signal-$sig-$mode" port
  mkdir -p "$dir"
  port=$(free_port)
  local extra=()
  [ "$mode" = buffered ] && extra=(--buffered)
  start_record "$dir" --udp "$port" --out rows.csv --rate 1000 "${extra[@]}"
  "$sim" --udp "127.0.0.1:$port" --rate 0 --channels 32 --sensors 30 --duration 2 >"$dir/sim.txt" 2>&1 &
  local sim_pid=$!
  sleep 1
  kill "-$sig" "$rec_pid"
  wait_record
  wait "$sim_pid" 2>/dev/null
  local written lines
  written=$(report_value "$dir/out.txt" "rows written")
  lines=$(cat "$dir"/rows.csv "$dir"/kx*.csv 2>/dev/null | wc -l)
  if [ "$rec_status" -ne 0 ]; then
    verdict "signals mid-burst" "$sig, $mode" 0 "exit $rec_status"
  elif [ "${written:-x}" != "$lines" ] || ! rows_whole "$dir/rows.csv"; then
    verdict "signals mid-burst" "$sig, $mode" 0 "reported ${written:-none} rows, files hold $lines"
  else
    verdict "signals mid-burst" "$sig, $mode" 1
  fi
}

# ---- the window under signals with a buffered recording ------------------------------

# The real fbg-station records in buffered mode (no row reaches the file before
# the recording stops) and is ended from outside by SIGTERM, SIGHUP, SIGINT, or
# its X server killed (where Xvfb is installed): rows on disk against rows the
# window took, and the settings saved. tests/ui/station_shutdown.sh runs each
# case; the recording is started by the test driver the build makes beside it.
window_under_signals() {
  local family="window under signals"
  local station="$build/apps/station/fbg-station" driver="$build/tests/ui/station_driver"
  local runner seconds line v
  runner="$(cd "$(dirname "${BASH_SOURCE[0]}")/../ui" && pwd)/station_shutdown.sh"
  if [ ! -x "$station" ] || [ ! -f "$driver/libqttestability.so" ]; then
    echo "  $family: skipped (no fbg-station or no test driver in $build)"
    return
  fi
  seconds=$([ $quick = 1 ] && echo 2 || echo 7)
  for v in TERM HUP INT xloss; do
    line=$("$runner" --seconds "$seconds" "$station" "$sim" "$driver" "$v" 2>&1)
    echo "  $family: $line"
    case $line in
      held:*) verdict "$family" "$v" 1 ;;
      skipped:*) ;;
      *) verdict "$family" "$v" 0 "${line#not held: }" ;;
    esac
  done
}

# ---- the runs ----------------------------------------------------------------------

echo "reliability figures ($([ $quick = 1 ] && echo quick || echo full) run)"
for v in random truncated markers_in_payload huge_counts largest_datagram; do
  case $v in
    random) hostile_udp "random bytes" udp_random ;;
    truncated) hostile_udp "truncated frames" udp_truncated ;;
    markers_in_payload) hostile_udp "markers inside payloads" udp_markers_in_payload ;;
    huge_counts) hostile_udp "huge declared counts" udp_huge_counts ;;
    largest_datagram) hostile_udp "65,507-byte datagram" udp_largest_datagram ;;
  esac
done
flood_while_recording_buffered "$([ $quick = 1 ] && echo 2 || echo 20)"

config_case "binary garbage" ini_garbage 0
config_case "10 MB" ini_10mb 0
config_case "100 k keys" ini_100k_keys 0
config_case "long lines" ini_long_lines 0
config_case "NUL bytes" ini_nul_bytes 0
config_case "CR-only line ends" ini_cr_only 1
config_case "LF-only line ends" ini_lf_only 0
config_case "duplicate sections" ini_duplicate_sections 0
config_case "nan, inf, 1e400, -0, 0x10, empty" ini_odd_numbers 0
config_case "read-only" ini_read_only 0
config_case "a folder named config.ini" ini_folder 1
config_case "a symbolic link" ini_symlink 0
config_case "a symbolic link to nothing" ini_dangling_symlink 1
config_case "a loop of symbolic links" ini_symlink_loop 1
config_case "a FIFO" ini_fifo 1
config_case "UTF-16" ini_utf16 1

if [ "$(id -u)" -ne 0 ]; then
  mkdir -p "$work/readonly" && chmod 555 "$work/readonly"
  fs_case "read-only folder" "$work/readonly/rows.csv" 1 "Permission denied"
else
  # Root writes into any folder; /proc refuses new files to anyone.
  fs_case "read-only folder" "/proc/fbg-rows.csv" 1 "rows.csv\|No such file\|denied"
fi
mkdir -p "$work/afolder"
fs_case "a path that is a folder" "$work/afolder" 1 "directory"
fs_full_disk
fs_deleted

if [ $quick = 1 ]; then
  device_loss 1 6
else
  device_loss 1 10
  device_loss 3 14
fi

signal_case INT immediate
signal_case TERM buffered

window_under_signals

# ---- MQTT: spool damage (begin) ---------------------------------------------
# A run without a broker leaves its messages in the spool folder (segments of
# 192 kB); the folder is then damaged in one way, and a second run delivers
# to a real mosquitto on a loopback port with a subscriber. Held: every
# message still whole arrives at least once (distinct seq numbers seen by the
# subscriber), every other one is on fbg-record's "lost" line (exit 1), new
# messages get numbers never given before, and nothing else is lost.
# --quick tries five kinds of damage, the full run all ten.

spool_first() { local n; n=$(basename "$1" .seg); echo $((10#$n)); }

# Messages the Nth segment (0 = first, -1 = last) covered, of KEPT in all.
spool_segment_count() {
  local dir=$1 index=$2 kept=$3 segs
  mapfile -t segs < <(ls "$dir"/*.seg | sort)
  [ "$index" -lt 0 ] && index=$((${#segs[@]} + index))
  local first end
  first=$(spool_first "${segs[$index]}")
  if [ $((index + 1)) -lt ${#segs[@]} ]; then end=$(spool_first "${segs[$((index + 1))]}"); else end=$kept; fi
  echo $((end - first))
}

# Offset of record K's payload in a segment file.
spool_payload_offset() {
  python3 - "$1" "$2" <<'PY'
import struct, sys
data = open(sys.argv[1], 'rb').read()
at = 8
for _ in range(int(sys.argv[2])):
    at += 8 + struct.unpack_from('<I', data, at)[0]
print(at + 8)
PY
}

spool_flip_byte() {  # FILE OFFSET
  python3 - "$1" "$2" <<'PY'
import sys
path, at = sys.argv[1], int(sys.argv[2])
data = bytearray(open(path, 'rb').read())
data[at] ^= 0x20
open(path, 'wb').write(bytes(data))
PY
}

# Each prints the number of messages it made unreadable.
spool_emptied_last() { local n; n=$(spool_segment_count "$1" -1 "$2"); : >"$(ls "$1"/*.seg | sort | tail -1)"; echo "$n"; }
spool_magic_only_last() { local n; n=$(spool_segment_count "$1" -1 "$2"); printf FBGSPL01 >"$(ls "$1"/*.seg | sort | tail -1)"; echo "$n"; }
spool_torn_first_record() {
  local n f; n=$(spool_segment_count "$1" -1 "$2"); f=$(ls "$1"/*.seg | sort | tail -1)
  truncate -s 13 "$f"; echo "$n"
}
spool_flipped_byte() { local f; f=$(ls "$1"/*.seg | sort | sed -n 2p); spool_flip_byte "$f" $(($(spool_payload_offset "$f" 5) + 3)); echo 1; }
spool_flipped_length() { local f; f=$(ls "$1"/*.seg | sort | sed -n 2p); spool_flip_byte "$f" $(($(spool_payload_offset "$f" 5) - 8)); echo 1; }
spool_deleted_middle() { local n; n=$(spool_segment_count "$1" 1 "$2"); rm "$(ls "$1"/*.seg | sort | sed -n 2p)"; echo "$n"; }
spool_damaged_magic() { spool_flip_byte "$(ls "$1"/*.seg | sort | sed -n 2p)" 0; echo 0; }
spool_folder_for_segment() {
  local n f; n=$(spool_segment_count "$1" 1 "$2"); f=$(ls "$1"/*.seg | sort | sed -n 2p)
  rm "$f" && mkdir "$f"; echo "$n"
}
spool_cursor_beyond() { echo 99999999999 >"$1/cursor"; echo 0; }

mqtt_broker_start() {  # DIR PORT; sets broker_pid
  printf 'listener %s 127.0.0.1\nallow_anonymous true\npersistence false\n' "$2" >"$1/mosquitto.conf"
  /usr/sbin/mosquitto -c "$1/mosquitto.conf" >"$1/mosquitto.log" 2>&1 &
  broker_pid=$!
  for _ in $(seq 100); do
    ss -Hltn "sport = :$2" 2>/dev/null | grep -q . && return 0
    sleep 0.05
  done
}

# mqtt_spool_run DIR BROKER_PORT: one fbg-record run of 2 s fed by fbg-sim.
mqtt_spool_run() {
  local dir=$1 port
  port=$(free_port)
  (cd "$dir" && exec timeout -s KILL 60 "$record" --udp "$port" --mqtt "mqtt://127.0.0.1:$2" \
     --mqtt-topic rel/spool --rate 50 --match order --spool-dir spool --spool-max 1536K \
     --duration 2.5 >out.txt 2>err.txt) &
  rec_pid=$!
  for _ in $(seq 100); do
    grep -q '^link:' "$dir/out.txt" 2>/dev/null && break
    sleep 0.05
  done
  "$sim" --udp "127.0.0.1:$port" --channels 8 --sensors 30 --rate 200 --duration 2 \
    >"$dir/sim.txt" 2>&1
  wait_record
}

mqtt_spool_damage() {
  local name=$1 damage=$2
  local dir="$work/mqtt-spool-$damage" family="MQTT spool damage"
  mkdir -p "$dir/run1"
  mqtt_spool_run "$dir/run1" "$(free_port)"
  local kept
  kept=$(report_value "$dir/run1/out.txt" "mqtt messages kept in the spool")
  if [ "$rec_status" -ne 0 ] || [ "$(ls "$dir/run1/spool"/*.seg 2>/dev/null | wc -l)" -lt 3 ]; then
    verdict "$family" "$name" 0 "first run: exit $rec_status, ${kept:-0} kept: $(tail -1 "$dir/run1/err.txt")"
    return
  fi
  local expect_lost
  expect_lost=$("$damage" "$dir/run1/spool" "$kept")
  mkdir -p "$dir/run2" && mv "$dir/run1/spool" "$dir/run2/spool"
  local bport
  bport=$(free_port)
  mqtt_broker_start "$dir" "$bport"
  mosquitto_sub -h 127.0.0.1 -p "$bport" -t rel/spool/readings -q 1 >"$dir/received.txt" 2>/dev/null &
  local sub_pid=$!
  sleep 0.3
  mqtt_spool_run "$dir/run2" "$bport"
  sleep 0.5
  kill "$sub_pid" "$broker_pid" 2>/dev/null
  wait "$sub_pid" "$broker_pid" 2>/dev/null
  local out="$dir/run2/out.txt" lost resumed published delivered seen
  lost=$(report_value "$out" "mqtt messages lost (spool damaged or deleted)")
  resumed=$(report_value "$out" "mqtt messages resumed from the spool")
  published=$(report_value "$out" "mqtt messages published")
  delivered=$(report_value "$out" "mqtt messages delivered")
  seen=$(grep -o '"seq":[0-9]*' "$dir/received.txt" | sort -u | wc -l)
  local first_new
  first_new=$(grep -o '"seq":[0-9]*' "$dir/received.txt" | cut -d: -f2 | sort -un | tail -n "${published:-0}" | head -1)
  local want_status=0
  [ "${expect_lost}" -gt 0 ] && want_status=1
  if [ "$rec_status" -ne "$want_status" ]; then
    verdict "$family" "$name" 0 "exit $rec_status, not $want_status: $(tail -1 "$dir/run2/err.txt")"
  elif [ "${lost:-0}" -ne "$expect_lost" ]; then
    verdict "$family" "$name" 0 "${lost:-0} reported lost, $expect_lost made unreadable"
  elif [ $((${resumed:-0} + ${lost:-0})) -ne "$kept" ]; then
    verdict "$family" "$name" 0 "${resumed:-0} resumed + ${lost:-0} lost, $kept kept"
  elif [ "${delivered:-0}" -ne $((${resumed:-0} + ${published:-0})) ] || [ "$seen" -ne "${delivered:-0}" ]; then
    verdict "$family" "$name" 0 "${delivered:-0} delivered, $seen distinct received, ${resumed:-0} + ${published:-0} expected"
  elif [ "${published:-0}" -gt 0 ] && [ "${first_new:-0}" -lt "$kept" ]; then
    verdict "$family" "$name" 0 "new messages numbered from $first_new, below $kept"
  else
    verdict "$family" "$name" 1
  fi
}

# The spool folder deleted during a run while the broker is away: the run
# counts what the deleted files held as lost (exit 1) and keeps what came
# after in the folder made again; the next run delivers exactly that.
mqtt_spool_folder_deleted() {
  local name="spool folder deleted, broker away" family="MQTT spool damage"
  local dir="$work/mqtt-spool-folder-deleted"
  mkdir -p "$dir/run1" "$dir/run2"
  (sleep 1.2 && rm -rf "$dir/run1/spool") &
  local deleter=$!
  mqtt_spool_run "$dir/run1" "$(free_port)"
  wait "$deleter"
  local out1="$dir/run1/out.txt" lost1 kept1 published1
  lost1=$(report_value "$out1" "mqtt messages lost (spool damaged or deleted)")
  kept1=$(report_value "$out1" "mqtt messages kept in the spool")
  published1=$(report_value "$out1" "mqtt messages published")
  if [ "$rec_status" -ne 1 ] || [ "${lost1:-0}" -eq 0 ] || [ "${kept1:-0}" -eq 0 ] ||
     [ $((${lost1:-0} + ${kept1:-0})) -ne "${published1:-0}" ]; then
    verdict "$family" "$name" 0 "run 1: exit $rec_status, ${published1:-0} published, ${lost1:-0} lost, ${kept1:-0} kept"
    return
  fi
  mv "$dir/run1/spool" "$dir/run2/spool"
  local bport
  bport=$(free_port)
  mqtt_broker_start "$dir" "$bport"
  mosquitto_sub -h 127.0.0.1 -p "$bport" -t rel/spool/readings -q 1 >"$dir/received.txt" 2>/dev/null &
  local sub_pid=$!
  sleep 0.3
  mqtt_spool_run "$dir/run2" "$bport"
  sleep 0.5
  kill "$sub_pid" "$broker_pid" 2>/dev/null
  wait "$sub_pid" "$broker_pid" 2>/dev/null
  local out2="$dir/run2/out.txt" resumed delivered published seen lowest
  resumed=$(report_value "$out2" "mqtt messages resumed from the spool")
  published=$(report_value "$out2" "mqtt messages published")
  delivered=$(report_value "$out2" "mqtt messages delivered")
  seen=$(grep -o '"seq":[0-9]*' "$dir/received.txt" | sort -u | wc -l)
  lowest=$(grep -o '"seq":[0-9]*' "$dir/received.txt" | cut -d: -f2 | sort -un | head -1)
  if [ "$rec_status" -ne 0 ] || [ "${resumed:-0}" -ne "$kept1" ] ||
     [ "${delivered:-0}" -ne $((kept1 + ${published:-0})) ] || [ "$seen" -ne "${delivered:-0}" ] ||
     [ "${lowest:-0}" -ne "$lost1" ]; then
    verdict "$family" "$name" 0 "run 2: exit $rec_status, ${resumed:-0} resumed of $kept1, ${delivered:-0} delivered, $seen received, lowest seq ${lowest:-none}"
  else
    verdict "$family" "$name" 1
  fi
}

mqtt_spool_damage_family() {
  if [ ! -x /usr/sbin/mosquitto ] || ! command -v mosquitto_sub >/dev/null; then
    echo "MQTT spool damage: mosquitto or mosquitto_sub missing, skipped" >&2
    return
  fi
  mqtt_spool_damage "last segment emptied" spool_emptied_last
  mqtt_spool_damage "one byte flipped" spool_flipped_byte
  mqtt_spool_damage "middle segment deleted" spool_deleted_middle
  mqtt_spool_damage "cursor 99999999999" spool_cursor_beyond
  mqtt_spool_folder_deleted
  [ $quick = 1 ] && return
  mqtt_spool_damage "last segment magic only" spool_magic_only_last
  mqtt_spool_damage "first record torn" spool_torn_first_record
  mqtt_spool_damage "a length flipped" spool_flipped_length
  mqtt_spool_damage "magic damaged" spool_damaged_magic
  mqtt_spool_damage "segment replaced by a folder" spool_folder_for_segment
}
mqtt_spool_damage_family
# ---- MQTT: spool damage (end) -----------------------------------------------

echo
printf '%-22s %6s %6s\n' family tried held
for f in "${families[@]}"; do
  printf '%-22s %6d %6d\n' "$f" "${tried[$f]}" "${held[$f]}"
done
if [ ${#failures[@]} -gt 0 ]; then
  echo
  echo "not held:"
  printf '  %s\n' "${failures[@]}"
  exit 1
fi
exit 0
