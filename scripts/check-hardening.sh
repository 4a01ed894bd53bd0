#!/usr/bin/env bash
# Checks with readelf that programs carry the hardening Debian builds with:
# PIE, full RELRO (GNU_RELRO + BIND_NOW), the stack protector and fortified
# libc calls. With --stripped, also that no symbol table, debug data or
# compiler notes (.comment) are left.
# Usage: scripts/check-hardening.sh [--stripped] PROGRAM...
# Prints one line per program; exit 1 if any check fails.
set -euo pipefail

stripped=0
if [ "${1:-}" = "--stripped" ]; then
  stripped=1
  shift
fi
[ $# -gt 0 ] || { echo "usage: $0 [--stripped] PROGRAM..." >&2; exit 2; }

failed=0
for program in "$@"; do
  missing=()
  header=$(readelf -hW "$program") || { echo "$program: not an ELF file" >&2; failed=1; continue; }
  dynamic=$(readelf -dW "$program")
  segments=$(readelf -lW "$program")
  symbols=$(readelf --dyn-syms -W "$program")
  sections=$(readelf -SW "$program")

  grep -Eq 'Type:[[:space:]]+DYN' <<<"$header" && grep -Eq 'FLAGS_1.*\bPIE\b' <<<"$dynamic" ||
    missing+=(pie)
  grep -q 'GNU_RELRO' <<<"$segments" || missing+=(relro)
  grep -Eq '\(BIND_NOW\)|\(FLAGS\).*\bBIND_NOW\b|\(FLAGS_1\).*\bNOW\b' <<<"$dynamic" ||
    missing+=(bindnow)
  grep -q '__stack_chk_fail' <<<"$symbols" || missing+=(stack-protector)
  # Fortified calls show up as glibc's checking variants (__memcpy_chk, ...).
  # No "grep -q" at the end of a pipe: under pipefail its early exit would
  # fail the writer.
  fortified=$(grep -Eo '__[a-z_0-9]+_chk\b' <<<"$symbols" | grep -vx '__stack_chk' | sort -u |
              tr '\n' ' ' || true)
  [ -n "$fortified" ] || missing+=(fortify)
  if [ "$stripped" -eq 1 ]; then
    grep -Eq '\] \.(symtab|comment|debug_[a-z_]+)\b' <<<"$sections" && missing+=(stripped)
  fi

  if ((${#missing[@]})); then
    echo "$program: MISSING ${missing[*]}"
    failed=1
  else
    extra=""
    [ "$stripped" -eq 1 ] && extra=" stripped"
    echo "$program: pie relro bindnow stack-protector fortify$extra (${fortified% })"
  fi
done
exit "$failed"
