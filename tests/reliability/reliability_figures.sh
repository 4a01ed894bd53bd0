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

# Starts fbg-record in folder $2 with the remaining arguments and waits
# (bounded) for a line of its output matching $1; sets rec_pid.
start_record_until() {
  local ready=$1 dir=$2
  shift 2
  (cd "$dir" && exec timeout -s KILL 120 "$record" "$@" >out.txt 2>err.txt) &
  rec_pid=$!
  for _ in $(seq 100); do
    grep -q "$ready" "$dir/out.txt" 2>/dev/null && return 0
    kill -0 "$rec_pid" 2>/dev/null || return 0
    sleep 0.05
  done
}

# Starts fbg-record in folder $1 with the remaining arguments; sets rec_pid.
start_record() { start_record_until '^recording:' "$@"; }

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

# ---- MQTT: broker outages, a silent endpoint, fbg-record killed ---------------------
# A real mosquitto on loopback, a persistent subscriber (mosquitto_sub) that
# counts what arrives, and fbg-record publishing with a spool folder. Each
# variant prints the messages sent against those received once or more and
# those the program itself counted as lost; it holds when every message sent
# arrived or was counted, no hang, and the exit status tells the truth.

mqtt_broker_conf() {  # DIR PORT: a broker that keeps sessions across a kill
  {
    echo "listener $2 127.0.0.1"
    echo "persistence true"
    echo "autosave_interval 1"
    echo "persistence_location $1/"
    echo "max_queued_messages 0"
    echo "max_inflight_messages 0"
    echo "allow_anonymous true"
    [ "$(id -u)" -eq 0 ] && echo "user root"
  } >"$1/mosquitto.conf"
}

mqtt_broker_start() {  # DIR PORT; sets broker_pid
  mosquitto -c "$1/mosquitto.conf" >>"$1/broker.log" 2>&1 &
  broker_pid=$!
  for _ in $(seq 100); do
    ss -Hltn "sport = :$2" 2>/dev/null | grep -q . && return 0
    sleep 0.05
  done
}

mqtt_broker_stop() {  # [SIGNAL]
  [ -n "${broker_pid:-}" ] || return 0
  kill "-${1:-TERM}" "$broker_pid" 2>/dev/null
  wait "$broker_pid" 2>/dev/null
  broker_pid=
}

mqtt_subscriber_start() {  # DIR PORT; sets sub_pid; the session outlives broker restarts
  mosquitto_sub -h 127.0.0.1 -p "$2" -q 1 -c -i "fbg-reliability-sub-$$" -t rel/readings \
    >>"$1/received.txt" 2>>"$1/sub.log" &
  sub_pid=$!
  # Subscribed, and the subscription saved by the broker, before anything is sent.
  sleep 1.5
}

mqtt_subscriber_stop() {
  kill "$sub_pid" 2>/dev/null
  wait "$sub_pid" 2>/dev/null
}

# "sent received duplicates gaps": seq numbers received (json "seq").
mqtt_received() {  # DIR SENT
  grep -o '"seq":[0-9]*' "$1/received.txt" 2>/dev/null | cut -d: -f2 | sort -n >"$1/seqs.txt"
  local all unique gaps
  all=$(wc -l <"$1/seqs.txt")
  unique=$(uniq "$1/seqs.txt" | wc -l)
  gaps=$(uniq "$1/seqs.txt" | awk -v n="$2" '{ seen[$1] = 1 } END { g = 0; for (i = 0; i < n; i++) if (!(i in seen)) g++; print g }')
  echo "$unique $((all - unique)) $gaps"
}

# The lost messages fbg-record counted in its report.
mqtt_counted_lost() {
  local n=0 v name
  for name in "mqtt messages dropped (spool full)" "mqtt messages lost (spool write failed)" \
    "mqtt samples not queued (publisher behind)"; do
    v=$(grep -F "$name: " "$1" | head -1 | sed 's/.*: //')
    n=$((n + ${v:-0}))
  done
  echo "$n"
}

# Starts fbg-record in folder $1 with the remaining arguments and waits for
# its link to be open; sets rec_pid.
mqtt_start_record() { start_record_until '^link: ' "$@"; }

# mqtt_verdict NAME DIR SENT EXPECTED_EXIT STATUS COUNTED_LOST
mqtt_verdict() {
  local name=$1 dir=$2 sent=$3 expect=$4 status=$5 counted=$6
  local unique dups gaps
  read -r unique dups gaps <<<"$(mqtt_received "$dir" "$sent")"
  echo "  mqtt, $name: $sent sent, $unique received once or more ($dups again), $counted lost and counted, $gaps missing"
  if [ "$status" -ne "$expect" ]; then
    verdict MQTT "$name" 0 "exit $status, expected $expect: $(tail -2 "$dir/err.txt" | tr '\n' ' ')"
  elif [ "$sent" -eq 0 ]; then
    verdict MQTT "$name" 0 "nothing sent"
  elif [ "$gaps" -gt "$counted" ]; then
    verdict MQTT "$name" 0 "$gaps messages missing, $counted counted as lost"
  else
    verdict MQTT "$name" 1
  fi
}

# A broker that goes away during a run: killed (SIGKILL) or paused (SIGSTOP)
# for OUTAGE seconds, then back.
mqtt_outage() {  # NAME HOW OUTAGE
  local name=$1 how=$2 outage=$3
  local dir="$work/mqtt-$how" port udp
  mkdir -p "$dir"
  port=$(free_port)
  udp=$(free_port)
  mqtt_broker_conf "$dir" "$port"
  mqtt_broker_start "$dir" "$port"
  mqtt_subscriber_start "$dir" "$port"
  local duration=$((outage + 4))
  mqtt_start_record "$dir" --udp "$udp" --mqtt "mqtt://127.0.0.1:$port" --mqtt-topic rel --spool-dir spool \
    --rate 50 --match order --duration "$duration"
  "$sim" --udp "127.0.0.1:$udp" --rate 200 --channels 2 --sensors 3 --duration "$((duration - 1))" \
    >"$dir/sim.txt" 2>&1 &
  local sim_pid=$!
  sleep 1.5
  case $how in
    killed)
      mqtt_broker_stop KILL
      sleep "$outage"
      mqtt_broker_start "$dir" "$port"
      ;;
    paused)
      kill -STOP "$broker_pid"
      sleep "$outage"
      kill -CONT "$broker_pid"
      ;;
  esac
  wait "$sim_pid" 2>/dev/null
  wait_record
  local status=$rec_status sent counted kept
  sent=$(report_value "$dir/out.txt" "mqtt messages published")
  counted=$(mqtt_counted_lost "$dir/out.txt")
  kept=$(report_value "$dir/out.txt" "mqtt messages kept in the spool")
  if [ "${kept:-0}" -gt 0 ]; then
    # The run ended before the back-off tried again: the next start delivers
    # what the spool kept (no data then: exit 3).
    echo "  mqtt, $name: ${kept} kept in the spool at the end, delivered by the next start"
    mv "$dir/out.txt" "$dir/out-1.txt"
    mv "$dir/err.txt" "$dir/err-1.txt"
    mqtt_start_record "$dir" --udp "$udp" --mqtt "mqtt://127.0.0.1:$port" --mqtt-topic rel \
      --spool-dir spool --duration 2
    wait_record
  fi
  sleep 1  # the last deliveries reach the subscriber
  mqtt_subscriber_stop
  mqtt_broker_stop
  mqtt_verdict "$name" "$dir" "${sent:-0}" 0 "$status" "$counted"
}

# A broker behind a firewall that drops packets (a listening socket whose
# accept queue is full): every frame is spooled, SIGTERM ends the run within
# 5 s, and a later run delivers the spool to a real broker.
mqtt_silent_endpoint() {
  local dir="$work/mqtt-silent" udp port
  mkdir -p "$dir"
  command -v python3 >/dev/null || { verdict MQTT "silent endpoint" 0 "python3 missing"; return; }
  python3 - "$dir/silent.port" <<'PY' &
import socket, sys, time
s = socket.socket()
s.bind(("127.0.0.1", 0))
s.listen(0)
fill = []
for _ in range(8):  # fill the accept queue; the next SYN is dropped
    c = socket.socket()
    c.setblocking(False)
    try:
        c.connect(s.getsockname())
    except BlockingIOError:
        pass
    fill.append(c)
open(sys.argv[1], "w").write(str(s.getsockname()[1]))
time.sleep(120)
PY
  local silent_pid=$!
  for _ in $(seq 100); do [ -s "$dir/silent.port" ] && break; sleep 0.05; done
  udp=$(free_port)
  mqtt_start_record "$dir" --udp "$udp" --mqtt "mqtt://127.0.0.1:$(cat "$dir/silent.port")" --mqtt-topic rel \
    --spool-dir spool --every-frame --match order
  "$sim" --udp "127.0.0.1:$udp" --rate 400 --channels 2 --sensors 3 --frames 1600 >"$dir/sim.txt" 2>&1
  sleep 0.5
  local t0 t1
  t0=$(date +%s%N)
  kill -TERM "$rec_pid"
  wait_record
  t1=$(date +%s%N)
  kill "$silent_pid" 2>/dev/null
  wait "$silent_pid" 2>/dev/null
  local first_status=$rec_status stop_ms=$(((t1 - t0) / 1000000))
  local published counted kept
  published=$(report_value "$dir/out.txt" "mqtt messages published")
  kept=$(report_value "$dir/out.txt" "mqtt messages kept in the spool")
  counted=$(mqtt_counted_lost "$dir/out.txt")
  echo "  mqtt, silent endpoint: stopped ${stop_ms} ms after SIGTERM, ${published:-0} published, ${kept:-0} kept in the spool"
  mv "$dir/out.txt" "$dir/out-silent.txt"
  mv "$dir/err.txt" "$dir/err-silent.txt"
  # The broker is back: the spool is delivered.
  port=$(free_port)
  mqtt_broker_conf "$dir" "$port"
  mqtt_broker_start "$dir" "$port"
  mqtt_subscriber_start "$dir" "$port"
  mqtt_start_record "$dir" --udp "$udp" --mqtt "mqtt://127.0.0.1:$port" --mqtt-topic rel --spool-dir spool \
    --duration 2
  wait_record
  sleep 1
  mqtt_subscriber_stop
  mqtt_broker_stop
  if [ "$first_status" -ne 0 ] || [ "$stop_ms" -gt 5000 ]; then
    verdict MQTT "silent endpoint" 0 "exit $first_status, stopped after ${stop_ms} ms"
    return
  fi
  # No data in the second run: exit 3, the spool delivered.
  mqtt_verdict "silent endpoint, then delivered" "$dir" "${published:-0}" 3 "$rec_status" "$counted"
}

# fbg-record killed (SIGKILL) while publishing, KILLS times in a row, each
# time started again on the same spool: every sequence number handed out
# reaches the subscriber.
mqtt_sigkill() {  # KILLS
  local kills=$1
  local dir="$work/mqtt-sigkill" port udp
  mkdir -p "$dir"
  port=$(free_port)
  udp=$(free_port)
  mqtt_broker_conf "$dir" "$port"
  mqtt_broker_start "$dir" "$port"
  mqtt_subscriber_start "$dir" "$port"
  "$sim" --udp "127.0.0.1:$udp" --rate 200 --channels 2 --sensors 3 --duration $((kills * 2 + 3)) \
    >"$dir/sim.txt" 2>&1 &
  local sim_pid=$!
  for _ in $(seq "$kills"); do
    mqtt_start_record "$dir" --udp "$udp" --mqtt "mqtt://127.0.0.1:$port" --mqtt-topic rel --spool-dir spool \
      --rate 100 --match order
    sleep 1.5
    # rec_pid is timeout's; SIGKILL goes to fbg-record itself.
    kill -KILL "$(pgrep -P "$rec_pid")" 2>/dev/null
    { wait "$rec_pid"; } 2>/dev/null
  done
  mqtt_start_record "$dir" --udp "$udp" --mqtt "mqtt://127.0.0.1:$port" --mqtt-topic rel --spool-dir spool \
    --rate 100 --match order --duration 2
  wait_record
  wait "$sim_pid" 2>/dev/null
  sleep 1
  mqtt_subscriber_stop
  mqtt_broker_stop
  # The seq numbers handed out: the last run's resumed ones and its own, after
  # the first one it resumed.
  local last
  last=$(grep -o '"seq":[0-9]*' "$dir/received.txt" | cut -d: -f2 | sort -n | tail -1)
  mqtt_verdict "fbg-record SIGKILLed ${kills}x and started again" "$dir" "$((${last:-0} + 1))" 0 \
    "$rec_status" "$(mqtt_counted_lost "$dir/out.txt")"
}

mqtt_family() {
  if ! command -v mosquitto >/dev/null || ! command -v mosquitto_sub >/dev/null; then
    echo "  mqtt: mosquitto or mosquitto_sub missing, family not run"
    verdict MQTT "mosquitto installed" 0 "mosquitto or mosquitto_sub missing"
    return
  fi
  if [ "$quick" = 1 ]; then
    mqtt_outage "broker killed 2 s and started again" killed 2
    mqtt_outage "broker paused 3 s" paused 3
    mqtt_silent_endpoint
    mqtt_sigkill 1
  else
    mqtt_outage "broker killed 10 s and started again" killed 10
    mqtt_outage "broker paused 30 s" paused 30
    mqtt_silent_endpoint
    mqtt_sigkill 6
  fi
}
# ---- end of the MQTT family ---------------------------------------------------------
# ==== recording: closed files, removed folders, full file systems, the clock, empty rows ====
# One function per family; run_recording_families runs them (the quick
# variants under --quick). Held: every row taken is in a file closed after it
# or counted as lost, the run's exit status says so, and no row holds only
# the time.

# The rows of the files matching GLOB in folder DIR.
rows_in() { (cd "$1" && cat $2 2>/dev/null | wc -l); }

# Closed files (rotation on the clock, or a move and SIGHUP) in buffered mode
# hold the rows taken before they were closed.
family_buffered_closed_files() {
  local how=$1
  local dir="$work/closed-$how" port
  mkdir -p "$dir"
  port=$(free_port)
  local extra=(--rotate-every 1s)
  [ "$how" = sighup ] && extra=()
  start_record "$dir" --udp "$port" --out b.csv --buffered --rate 50 "${extra[@]}"
  "$sim" --udp "127.0.0.1:$port" --rate 200 --duration 4 >"$dir/sim.txt" 2>&1 &
  local sim_pid=$!
  if [ "$how" = sighup ]; then
    sleep 2
    mv "$dir/b.csv" "$dir/b-moved.csv"
    kill -HUP "$rec_pid"
  fi
  wait "$sim_pid"
  kill -TERM "$rec_pid"
  wait_record
  local written lines closed empty=0 f
  written=$(report_value "$dir/out.txt" "rows written")
  lines=$(rows_in "$dir" 'b*.csv')
  closed=$(cd "$dir" && ls b-*.csv 2>/dev/null | wc -l)
  # The first and last closed files may fall outside the simulator's run.
  for f in $(cd "$dir" && ls b-*.csv 2>/dev/null | sed '1d;$d'); do
    [ -s "$dir/$f" ] || empty=$((empty + 1))
  done
  [ "$how" = sighup ] && { [ -s "$dir/b-moved.csv" ] || empty=1; }
  if [ "$rec_status" -ne 0 ]; then
    verdict "buffered closed files" "$how" 0 "exit $rec_status: $(tail -1 "$dir/err.txt")"
  elif [ "$closed" -eq 0 ]; then
    verdict "buffered closed files" "$how" 0 "no file was closed"
  elif [ "$empty" -ne 0 ]; then
    verdict "buffered closed files" "$how" 0 "$empty closed file(s) without rows of $closed"
  elif [ "${written:-x}" != "$lines" ]; then
    verdict "buffered closed files" "$how" 0 "reported ${written:-none} rows, files hold $lines"
  else
    verdict "buffered closed files" "$how" 1
  fi
}

# The folder holding --out removed during the run: exit 1, the rows that
# went into the deleted file counted, the folder and file made again.
family_output_folder_removed() {
  local name=$1
  shift
  local dir="$work/folder-$name" port
  mkdir -p "$dir/out"
  port=$(free_port)
  start_record "$dir" --udp "$port" --out out/rows.csv --rate 50 --duration 4 "$@"
  "$sim" --udp "127.0.0.1:$port" --rate 200 --duration 4 >"$dir/sim.txt" 2>&1 &
  local sim_pid=$!
  sleep 1.5
  rm -r "$dir/out"
  wait "$sim_pid"
  wait_record
  local gone
  gone=$(report_value "$dir/out.txt" "rows written to deleted files")
  if [ "$rec_status" -ne 1 ]; then
    verdict "output folder removed" "$name" 0 "exit $rec_status, ${gone:-no} rows counted as gone"
  elif [ "${gone:-0}" -eq 0 ]; then
    verdict "output folder removed" "$name" 0 "no rows counted as gone"
  elif [ ! -s "$dir/out/rows.csv" ]; then
    verdict "output folder removed" "$name" 0 "the file was not made again"
  else
    verdict "output folder removed" "$name" 1
  fi
}

# A file system that is really full: a small tmpfs where mounting is
# allowed, the file-size limit otherwise. Exit 1, the rows lost counted,
# the rows on disk whole and as many as reported.
family_full_file_system() {
  local mode=$1
  local dir="$work/full-$mode" port kind
  mkdir -p "$dir/small"
  port=$(free_port)
  local extra=()
  [ "$mode" = buffered ] && extra=(--buffered)
  local limit=(true)
  if mount -t tmpfs -o size=64k tmpfs "$dir/small" 2>/dev/null; then
    kind="tmpfs of 64 KiB"
  else
    kind="ulimit -f 64"
    limit=(ulimit -f 64)
  fi
  (cd "$dir" && trap '' XFSZ && "${limit[@]}" &&
    exec timeout -s KILL 60 "$record" --udp "$port" --out small/rows.csv --rate 200 --duration 2.5 \
      "${extra[@]}" >out.txt 2>err.txt) &
  rec_pid=$!
  sleep 0.3
  "$sim" --udp "127.0.0.1:$port" --rate 500 --channels 4 --sensors 8 --duration 2 >"$dir/sim.txt" 2>&1
  wait_record
  local lost written lines
  lost=$(report_value "$dir/out.txt" "rows lost to write errors")
  written=$(report_value "$dir/out.txt" "rows written")
  lines=$(wc -l <"$dir/small/rows.csv")
  mountpoint -q "$dir/small" && umount "$dir/small"
  echo "  full file system, $mode: $kind, ${lost:-0} rows lost and counted, ${written:-0} written"
  if [ "$rec_status" -ne 1 ] || [ "${lost:-0}" -eq 0 ]; then
    verdict "full file system" "$mode, $kind" 0 "exit $rec_status, lost '${lost}'"
  elif [ "${written:-x}" != "$lines" ]; then
    verdict "full file system" "$mode, $kind" 0 "reported ${written:-none} rows, file holds $lines"
  else
    verdict "full file system" "$mode, $kind" 1
  fi
}

# The wall clock stepped during a run (libfaketime on the process, the
# monotonic clock left alone): rotation every second goes on.
family_clock_step() {
  local step=$1 name=$2
  local lib=/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1
  if [ ! -e "$lib" ]; then
    verdict "clock steps" "$name" 0 "libfaketime missing (Debian package faketime)"
    return
  fi
  local dir="$work/clock-$step" port
  mkdir -p "$dir"
  port=$(free_port)
  echo "+0" >"$dir/offset"
  LD_PRELOAD=$lib FAKETIME_TIMESTAMP_FILE="$dir/offset" FAKETIME_NO_CACHE=1 \
    FAKETIME_DONT_FAKE_MONOTONIC=1 start_record "$dir" --udp "$port" --out c.csv --rate 20 \
    --rotate-every 1s --duration 6
  "$sim" --udp "127.0.0.1:$port" --rate 100 --duration 6 >"$dir/sim.txt" 2>&1 &
  local sim_pid=$!
  sleep 1.5
  echo "$step" >"$dir/offset"
  wait "$sim_pid"
  wait_record
  local rotations written lines
  rotations=$(report_value "$dir/out.txt" "rotations")
  written=$(report_value "$dir/out.txt" "rows written")
  lines=$(rows_in "$dir" 'c*.csv')
  if [ "$rec_status" -ne 0 ]; then
    verdict "clock steps" "$name" 0 "exit $rec_status: $(tail -1 "$dir/err.txt")"
  elif [ "${rotations:-0}" -lt 4 ]; then
    verdict "clock steps" "$name" 0 "${rotations:-0} rotations in 6 s"
  elif [ "${written:-x}" != "$lines" ]; then
    verdict "clock steps" "$name" 0 "reported ${written:-none} rows, files hold $lines"
  else
    verdict "clock steps" "$name" 1
  fi
}

# Frames that decode to no peak: no row may hold only the time, and a run
# without any reading ends with exit 3 and the protocol warning.
family_rows_holding_only_the_time() {
  local sent=$1 read=$2
  local name="$sent sent, read as $read"
  local dir="$work/empty-$sent-$read" port
  mkdir -p "$dir"
  port=$(free_port)
  start_record "$dir" --udp "$port" --out rows.csv --rate 20 --protocol "$read" --duration 2.5
  "$sim" --udp "127.0.0.1:$port" --protocol "$sent" --rate 100 --duration 2 >"$dir/sim.txt" 2>&1
  wait_record
  local only_time decoded
  only_time=$(LC_ALL=C grep -ac $'^[^,]*,\r$' "$dir/rows.csv" 2>/dev/null)
  decoded=$(report_value "$dir/out.txt" "frames decoded")
  if [ "${only_time:-0}" -gt 0 ]; then
    verdict "rows holding only the time" "$name" 0 "$only_time rows hold only the time"
  elif [ ! -s "$dir/rows.csv" ] && [ "$rec_status" -ne 3 ]; then
    verdict "rows holding only the time" "$name" 0 "no rows, yet exit $rec_status"
  elif [ ! -s "$dir/rows.csv" ] && [ "${decoded:-0}" -gt 0 ] &&
    ! grep -q "is the protocol right" "$dir/err.txt"; then
    verdict "rows holding only the time" "$name" 0 "no warning about the protocol"
  else
    verdict "rows holding only the time" "$name" 1
  fi
}

run_recording_families() {
  family_buffered_closed_files clock
  family_buffered_closed_files sighup
  family_output_folder_removed "plain"
  [ $quick = 1 ] || family_output_folder_removed "rotate-size, compress" --rotate-size 8K --compress gzip
  family_full_file_system immediate
  [ $quick = 1 ] || family_full_file_system buffered
  family_clock_step -7200 "back 2 h"
  [ $quick = 1 ] || family_clock_step +3600 "forward 1 h"
  family_rows_holding_only_the_time v2.0 v1.1
  [ $quick = 1 ] || family_rows_holding_only_the_time v1.1 v2.0
}
# ==== end of recording families ====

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

spool_broker_start() {  # DIR PORT; sets broker_pid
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

# The second run of a spool case: fbg-record in $1/run2 delivers to a real
# mosquitto while a subscriber writes what arrives to $1/received.txt.
spool_deliver() {
  local dir=$1 bport
  bport=$(free_port)
  spool_broker_start "$dir" "$bport"
  mosquitto_sub -h 127.0.0.1 -p "$bport" -t rel/spool/readings -q 1 >"$dir/received.txt" 2>/dev/null &
  local sub_pid=$!
  sleep 0.3
  mqtt_spool_run "$dir/run2" "$bport"
  sleep 0.5
  kill "$sub_pid" "$broker_pid" 2>/dev/null
  wait "$sub_pid" "$broker_pid" 2>/dev/null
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
  spool_deliver "$dir"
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
  spool_deliver "$dir"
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
mqtt_family
run_recording_families

echo
printf '%-34s %6s %6s\n' family tried held
for f in "${families[@]}"; do
  printf '%-34s %6d %6d\n' "$f" "${tried[$f]}" "${held[$f]}"
done
if [ ${#failures[@]} -gt 0 ]; then
  echo
  echo "not held:"
  printf '  %s\n' "${failures[@]}"
  exit 1
fi
exit 0
