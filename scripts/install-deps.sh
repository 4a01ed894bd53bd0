#!/usr/bin/env bash
# Installs the Debian packages the station builds and tests with, if missing.
set -euo pipefail
packages=(cmake ninja-build pkgconf g++ clang clang-format ccache libgtest-dev libgmock-dev libbenchmark-dev
          qt6-base-dev qt6-svg-dev qt6-translations-l10n qt6-l10n-tools qt6-tools-dev libserialport-dev
          xvfb xauth fonts-wqy-microhei help2man lintian desktop-file-utils man-db
          libsystemd-dev systemd libzstd-dev zlib1g-dev
          libmosquitto-dev mosquitto mosquitto-clients openssl libssl-dev
          libcivetweb-dev libcrypt-dev
          faketime
          libjs-dygraphs chromium curl)
# The web page's browser test drives chromium with a driver from npm (curl:
# the package check fetches the installed page). A
# Node.js from elsewhere brings its own npm and refuses Debian's.
command -v npm >/dev/null || packages+=(npm)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null
fi
