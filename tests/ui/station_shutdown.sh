#!/usr/bin/env bash
# The real fbg-station ended from outside while it records in buffered mode
# (nothing reaches the file before the recording stops): by SIGTERM, SIGHUP,
# SIGINT, or its X server going away (Xvfb killed). fbg-sim feeds it over UDP
# on 127.0.0.1; the link opens from config.ini and the recording is started
# through the window's controls by the driver library (station_driver.cpp)
# that Qt loads into the program. Held means: the program ends by itself
# (with status 0 after a signal), every row it says it took is in the files,
# and config.ini holds the settings the close box saves.
#
#   station_shutdown.sh [--seconds S] STATION SIM DRIVER_DIR CASE...
#
# CASE is TERM, HUP, INT or xloss. One line per case ("held: ..." or
# "not held: ..."); exit status 0 when every case held, 1 otherwise. The
# xloss case needs Xvfb; without it the case is skipped and said so.
set -u

seconds=2
if [ "${1:-}" = "--seconds" ]; then
  seconds=$2
  shift 2
fi
[ $# -ge 4 ] || { echo "usage: $0 [--seconds S] STATION SIM DRIVER_DIR CASE..." >&2; exit 2; }
station=$(realpath "$1") sim=$(realpath "$2") driver_dir=$(realpath "$3")
shift 3
rate=100

work=$(mktemp -d /tmp/fbg-station-shutdown.XXXXXX)
pids=()  # the present case's processes
stop_case_processes() {
  local pid
  for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null && wait "$pid" 2>/dev/null; done
  pids=()
}
cleanup() {
  stop_case_processes
  [ -n "${FBG_KEEP_WORK:-}" ] && echo "kept $work" || rm -rf "$work"
}
trap cleanup EXIT

free_port() {
  local p
  for _ in $(seq 50); do
    p=$((20000 + RANDOM % 30000))
    if ! ss -Hlun "sport = :$p" 2>/dev/null | grep -q .; then
      echo "$p"
      return
    fi
  done
  echo 27071
}

# Waits up to $2 seconds for process $1 to end; true when it did.
ended_within() {
  local pid=$1 limit=$2
  for _ in $(seq $((limit * 10))); do
    kill -0 "$pid" 2>/dev/null || return 0
    sleep 0.1
  done
  return 1
}

failed=0
# One case; leaves its processes running for stop_case_processes.
run_case() {
  local case=$1
  local dir="$work/$case" port xvfb_pid="" platform=(-platform offscreen)
  mkdir -p "$dir"
  port=$(free_port)
  printf '[parameter]\r\nAUTOSTART=1\r\nLINK=1\r\nUDPPORT=%s\r\n' "$port" >"$dir/config.ini"

  local display_env=()
  if [ "$case" = xloss ]; then
    if ! command -v Xvfb >/dev/null; then
      echo "skipped: $case (no Xvfb)"
      return
    fi
    Xvfb -displayfd 3 -screen 0 1366x768x24 -nolisten tcp 3>"$dir/display.txt" 2>"$dir/xvfb.txt" &
    xvfb_pid=$!
    disown "$xvfb_pid"  # killed on purpose: no notice from the shell
    pids+=("$xvfb_pid")
    for _ in $(seq 100); do [ -s "$dir/display.txt" ] && break; sleep 0.1; done
    if ! [ -s "$dir/display.txt" ]; then
      echo "not held: $case: Xvfb did not start: $(tail -1 "$dir/xvfb.txt")"
      failed=1
      return
    fi
    display_env=(DISPLAY=":$(head -1 "$dir/display.txt")")
    platform=(-platform xcb)
  fi

  "$sim" --udp "127.0.0.1:$port" --protocol v1.1 --channels 8 --sensors 10 --rate 200 \
    --duration $((seconds + 60)) --quiet >"$dir/sim.txt" 2>&1 &
  local sim_pid=$!
  disown "$sim_pid"
  pids+=("$sim_pid")

  (cd "$dir" && exec env "${display_env[@]}" QT_LOAD_TESTABILITY=1 \
     LD_LIBRARY_PATH="$driver_dir${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" \
     FBG_DRIVE_READY="$dir/ready.txt" FBG_DRIVE_RECORD="$dir/rows.csv" \
     FBG_DRIVE_RATE=$rate FBG_DRIVE_BUFFERED=1 \
     "$station" "${platform[@]}" >out.txt 2>err.txt) &
  local station_pid=$!
  pids+=("$station_pid")

  for _ in $(seq 300); do
    [ -s "$dir/ready.txt" ] && break
    kill -0 "$station_pid" 2>/dev/null || break
    sleep 0.1
  done
  if [ "$(cat "$dir/ready.txt" 2>/dev/null)" != recording ]; then
    echo "not held: $case: the recording did not start ($(tail -1 "$dir/err.txt"))"
    failed=1
    return
  fi
  sleep "$seconds"

  if [ "$case" = xloss ]; then
    kill -KILL "$xvfb_pid"
  else
    kill "-$case" "$station_pid"
  fi
  local status
  if ended_within "$station_pid" 60; then
    wait "$station_pid" 2>/dev/null
    status=$?
  else
    echo "not held: $case: still running 60 s later"
    failed=1
    return
  fi

  local taken on_disk saved=no
  taken=$(sed -n 's/.* \([0-9][0-9]*\) rows taken.*/\1/p' "$dir/err.txt" | head -1)
  on_disk=$(cat "$dir"/rows.csv "$dir"/kx*.csv 2>/dev/null | wc -l)
  grep -q '^WINDOWWIDTH=' "$dir/config.ini" && saved=yes
  local figures="status $status, ${taken:-no} rows taken, $on_disk on disk, settings saved: $saved"
  local why=""
  if [ "$case" != xloss ] && [ "$status" -ne 0 ]; then
    why="exit status $status"
  elif [ "$status" -ge 128 ]; then
    why="ended by signal $((status - 128))"
  elif [ -z "$taken" ]; then
    why="no count of the rows taken"
  elif [ "$taken" -lt $((rate * seconds / 2)) ]; then
    why="too few rows taken for ${seconds} s at $rate Hz"
  elif [ "$on_disk" -ne "$taken" ]; then
    why="rows lost"
  elif [ "$saved" != yes ]; then
    why="settings not saved"
  fi
  if [ -n "$why" ]; then
    echo "not held: $case: $why ($figures; $(tail -1 "$dir/err.txt"))"
    failed=1
  else
    echo "held: $case ($figures)"
  fi
}

for case in "$@"; do
  case $case in
    TERM | HUP | INT | xloss) ;;
    *) echo "$0: unknown case $case" >&2; exit 2 ;;
  esac
done
for case in "$@"; do
  run_case "$case"
  stop_case_processes
done
exit "$failed"
