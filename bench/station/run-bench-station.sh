#!/usr/bin/env bash
# The station's CPU against fbg-sim under Xvfb (bench_station_e2e), run by
# hand, not by CI:
#   bench/station/run-bench-station.sh [BUILD [BASELINE_BUILD]] [-- BENCH OPTIONS]
# BUILD defaults to build. With BASELINE_BUILD (a build of an older tree
# holding the same bench) that build's figures follow in the same run, each
# name prefixed "baseline_". The machine's load is printed before each run.
# Per rate (1,000 and 10,000 frames/s unless --rates says otherwise) it
# prints the whole station's CPU, the receive thread's, the refresh passes
# per second, the window thread's CPU per pass and the frames sent, received
# and lost. A bench too old to print the receive thread's share, the CPU per
# pass or the frames lost on their own lines gets them worked out here from
# its per-thread lines, so two builds compare line by line.
# The bench runs the window's own event loop, as fbg-station does (about 56
# refresh passes a second). Its earlier versions ran it through
# QTest::qWait, which handles events only between sleeps of 10 ms (about 45
# passes a second), and do not know --qwait. To compare with a baseline
# whose bench is that old, build the baseline's bench from this tree's
# bench/station/bench_station_e2e.cpp, or run this bench alone with
# -- --qwait.
set -euo pipefail
cd "$(dirname "$0")/../.."

builds=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
  builds+=("$1")
  shift
done
[ "${1:-}" = "--" ] && shift
[ ${#builds[@]} -gt 0 ] || builds=(build)
[ ${#builds[@]} -le 2 ] || { echo "usage: $0 [BUILD [BASELINE_BUILD]] [-- OPTIONS]" >&2; exit 2; }

run() {
  local build=$1 prefix=$2
  shift 2
  local bench="$build/bench/station/bench_station_e2e"
  [ -x "$bench" ] || { echo "run-bench-station: $bench missing (build target bench_station_e2e)" >&2; exit 1; }
  echo "load: $(uptime)"
  QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1600x1000x24" "$bench" "$@" |
    awk '
      { print; fflush() }
      match($0, /^station_[0-9]+fps_/) {
        rate = substr($0, 1, RLENGTH - 1)
        for (i = 1; i <= NF; i++) if ($i ~ /:$/) { value = $(i + 1); break }
        if (index($0, "_cpu_thread[fbg-receive]:")) receive[rate] = value
        if (index($0, "_cpu_thread[gui (")) gui[rate] = value
        if (index($0, "_passes:")) passes[rate] = value
        if (index($0, "_frames_sent:")) sent[rate] = value
        if (index($0, "_frames_received:")) {
          received[rate] = value
          if (!(rate in said)) derive(rate)
        }
        if (index($0, "_cpu_receive_thread:") || index($0, "_gui_cpu_per_pass:")) said[rate] = 1
      }
      function derive(rate) {
        printf "%s_cpu_receive_thread: %.3f %% of a core\n", rate, receive[rate] + 0
        if (passes[rate] > 0) printf "%s_gui_cpu_per_pass: %.3f ms/pass\n", rate, 10 * gui[rate] / passes[rate]
        printf "%s_frames_lost: %.3f frames\n", rate, sent[rate] - received[rate]
      }' |
    sed "s/^station_/${prefix}station_/"
}

run "${builds[0]}" "" "$@"
if [ ${#builds[@]} -eq 2 ]; then
  run "${builds[1]}" "baseline_" "$@"
fi
