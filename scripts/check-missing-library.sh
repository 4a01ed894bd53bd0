#!/usr/bin/env bash
# Configures the tree as on a machine without one required library and checks
# that the configuration stops and names the Debian package to install,
# instead of leaving a program out. The library is hidden from pkg-config: it
# searches only a folder that links every .pc file of the system but that one.
#   scripts/check-missing-library.sh [MODULE PACKAGE]   (default: libmosquitto libmosquitto-dev)
set -euo pipefail
cd "$(dirname "$0")/.."
module=${1:-libmosquitto}
package=${2:-libmosquitto-dev}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/pkgconfig"
IFS=: read -ra search <<<"$(pkg-config --variable pc_path pkg-config)"
for dir in "${search[@]}"; do
  for pc in "$dir"/*.pc; do
    [ -e "$pc" ] || continue
    name=$(basename "$pc")
    [ "$name" = "$module.pc" ] || [ -e "$work/pkgconfig/$name" ] || ln -s "$pc" "$work/pkgconfig/$name"
  done
done
if PKG_CONFIG_LIBDIR="$work/pkgconfig" PKG_CONFIG_PATH= pkg-config --exists "$module"; then
  echo "missing library check: $module is still visible to pkg-config"
  exit 1
fi

# The Qt-free programs: enough to reach every pkg-config library, and fast.
if PKG_CONFIG_LIBDIR="$work/pkgconfig" PKG_CONFIG_PATH= \
   cmake -S . -B "$work/build" -G Ninja -DFBG_BUILD_UI=OFF -DFBG_BUILD_TESTS=OFF \
     -DFBG_BUILD_BENCH=OFF -DFBG_BUILD_MANPAGES=OFF >"$work/configure.log" 2>&1; then
  echo "missing library check: the configuration without $module succeeded"
  exit 1
fi
# CMake wraps its messages: the words are compared with the lines joined.
if ! tr -s ' \n' '  ' <"$work/configure.log" | grep -q "install $package "; then
  echo "missing library check: the configuration failed without naming $package:"
  cat "$work/configure.log"
  exit 1
fi
echo "missing library check: without $module the configuration stops and names $package"
