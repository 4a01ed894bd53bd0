#!/usr/bin/env bash
# The station's CPU against fbg-sim under Xvfb (bench_station_e2e), run by
# hand, not by CI:
#   bench/station/run-bench-station.sh [BUILD [BASELINE_BUILD]] [-- BENCH OPTIONS]
# BUILD defaults to build. With BASELINE_BUILD (a build of an older tree
# holding the same bench) that build's figures follow in the same run, each
# name prefixed "baseline_". The machine's load is printed before each run.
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
    sed "s/^station_/${prefix}station_/"
}

run "${builds[0]}" "" "$@"
if [ ${#builds[@]} -eq 2 ]; then
  run "${builds[1]}" "baseline_" "$@"
fi
