#!/usr/bin/env bash
# Installs the Debian packages the project needs to build, run and test.
# This is the one list; both `make run` and `make test` call this script.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  libsqlite3-dev libsqlitecpp-dev sqlite3
  libasio-dev
  qt6-base-dev libgl-dev qt6-svg-dev qt6-translations-l10n
  libfreexl-dev libxlsxwriter-dev
  libsodium-dev
  libcli11-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libx11-dev libxcb1-dev
  python3 python3-xlwt python3-openpyxl
  xvfb xauth xdotool x11-utils
  dbus dbus-x11 at-spi2-core python3-pyatspi qt6-svg-dev qt6-translations-l10n
  fonts-arphic-uming fonts-arphic-ukai fonts-wqy-zenhei
  clang libfuzzer-14-dev libclang-rt-14-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -eq 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
  echo "Missing packages: ${missing[*]}" >&2
  echo "Run as root:  apt-get update && apt-get install -y ${missing[*]}" >&2
  exit 1
fi
