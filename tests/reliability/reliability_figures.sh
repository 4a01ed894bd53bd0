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

# ---- frames sent against frames decoded and recorded ------------------------------
# What fbg-sim sent, what fbg-record decoded and what its file holds: every
# frame sent is decoded or counted as dropped by the system (its socket's
# buffer was full), every frame decoded is a row or counted as not recorded,
# the file holds the rows reported, and a run that lost frames exits 1.

# The bytes queued for the UDP socket on port $1 (0 when none is bound).
udp_queue_bytes() {
  local hex _sl local _rem _st queues _rest
  hex=$(printf '%04X' "$1")
  while read -r _sl local _rem _st queues _rest; do
    if [ "${local##*:}" = "$hex" ]; then
      echo $((16#${queues##*:}))
      return
    fi
  done </proc/net/udp
  echo 0
}

# frames_case NAME PAUSE SIM_ARGS...: an every-frame run fed by fbg-sim; with
# PAUSE=1 the recorder is stopped (SIGSTOP) while fbg-sim sends, so its
# buffer overflows and the system drops frames.
frames_case() {
  local name=$1 pause=$2
  shift 2
  local family="sent/decoded/recorded"
  local dir="$work/frames-${name// /-}" port
  mkdir -p "$dir"
  port=$(free_port)
  start_record "$dir" --udp "$port" --every-frame --out rows.csv --config /dev/null
  [ "$pause" = 1 ] && kill -STOP "$rec_pid"
  "$sim" --udp "127.0.0.1:$port" --channels 32 --sensors 30 "$@" >"$dir/sim.txt" 2>&1
  [ "$pause" = 1 ] && kill -CONT "$rec_pid"
  for _ in $(seq 300); do
    [ "$(udp_queue_bytes "$port")" -eq 0 ] && break
    sleep 0.05
  done
  sleep 0.3
  kill -TERM "$rec_pid"
  wait_record
  local sent decoded system rows unrecorded lines expect_exit=0
  sent=$(report_value "$dir/sim.txt" "frames sent")
  decoded=$(report_value "$dir/out.txt" "frames decoded")
  system=$(report_value "$dir/out.txt" "frames dropped by the system before reading")
  rows=$(report_value "$dir/out.txt" "rows written")
  unrecorded=$(report_value "$dir/out.txt" "frames not recorded (queue full)")
  lines=0
  [ -f "$dir/rows.csv" ] && lines=$(wc -l <"$dir/rows.csv")
  echo "  $name: $sent sent, $decoded decoded, ${system:-?} dropped by the system," \
    "$rows rows, ${unrecorded:-?} not recorded, $lines in the file"
  [ "${system:-0}" -gt 0 ] || [ "${unrecorded:-0}" -gt 0 ] && expect_exit=1
  if [ -z "$sent" ] || [ -z "$decoded" ] || [ -z "$system" ] || [ -z "$rows" ]; then
    verdict "$family" "$name" 0 "figures missing (exit $rec_status): $(tail -1 "$dir/err.txt")"
  elif [ "$sent" -ne $((decoded + system)) ]; then
    verdict "$family" "$name" 0 "$sent sent, $decoded decoded, $system reported dropped"
  elif [ "$decoded" -ne $((rows + ${unrecorded:-0})) ]; then
    verdict "$family" "$name" 0 "$decoded decoded, $rows rows, ${unrecorded:-0} reported not recorded"
  elif [ "$rows" -ne "$lines" ] || ! rows_whole "$dir/rows.csv"; then
    verdict "$family" "$name" 0 "$rows rows reported, the file holds $lines"
  elif [ "$rec_status" -ne "$expect_exit" ]; then
    verdict "$family" "$name" 0 "exit $rec_status, expected $expect_exit"
  else
    verdict "$family" "$name" 1
  fi
}

frames_sent_decoded_recorded() {
  frames_case "1,000 frames/s" 0 --rate 1000 --frames 2000
  # Four times what a 16 MiB buffer holds, sent while the recorder is stopped.
  frames_case "burst while stopped" 1 --rate 0 --frames 80000
  if [ "$quick" = 0 ]; then
    frames_case "10,000 frames/s" 0 --rate 10000 --frames 100000
    frames_case "flat out for 10 s" 0 --rate 0 --duration 10
  fi
}
# ---- end of frames sent against frames decoded and recorded ------------------------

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
frames_sent_decoded_recorded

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
