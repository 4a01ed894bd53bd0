#!/usr/bin/env bash
# Fails when a C++ file of the tree differs from what its .clang-format makes
# of it, and names the files. With --fix, formats them instead.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [ "${1:-}" = "--fix" ]; then
  clang-format -i "${files[@]}"
  exit 0
fi
drift=()
for f in "${files[@]}"; do
  clang-format --dry-run -Werror "$f" >/dev/null 2>&1 || drift+=("$f")
done
if ((${#drift[@]})); then
  echo "not formatted as .clang-format says (scripts/check-format.sh --fix formats them):"
  printf '  %s\n' "${drift[@]}"
  exit 1
fi
echo "all ${#files[@]} C++ files formatted"
