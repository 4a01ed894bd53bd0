#!/usr/bin/env bash
# verify_unit.sh UNIT INSTALLED_PROGRAM BUILT_PROGRAM
# systemd's own check of a unit file, with the program the unit names
# replaced by the build's (the installed one may not be there). Any remark
# about the unit fails the check, not only the errors systemd-analyze counts
# in its exit status: it only warns about an unknown or misspelt key.
# Exit 77 (skipped, with the reason) where systemd-analyze is missing.
set -euo pipefail
unit=$1 installed=$2 built=$3
if ! command -v systemd-analyze >/dev/null; then
  echo "SKIPPED: systemd-analyze is not installed (Debian package systemd)"
  exit 77
fi
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
name=$(basename "$unit")
sed "s|$installed|$built|g" "$unit" > "$dir/$name"
status=0
remarks=$(systemd-analyze verify --man=no "$dir/$name" 2>&1) || status=$?
echo "$remarks" | sed '/^$/d'
if [ "$status" -ne 0 ] || grep -q "$name" <<<"$remarks"; then
  echo "systemd-analyze verify does not accept $name (exit $status)"
  exit 1
fi
echo "systemd-analyze verify accepts $name"
