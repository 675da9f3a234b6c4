#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing kvupdate
# need, when any is missing. Safe to run again.
set -euo pipefail

packages=(
  g++ cmake make pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev
  xvfb xauth fonts-arphic-uming fonts-dejavu-core
  libudev-dev nlohmann-json3-dev libcli11-dev libfmt-dev help2man
  valgrind clang libclang-rt-dev
  debootstrap locales
  g++-mingw-w64-x86-64-posix mingw-w64-tools binutils-mingw-w64-x86-64 googletest
  wine wine64 nsis zip unzip xdotool imagemagick fonts-liberation2
  emscripten chromium chromium-driver python3-selenium python3-websockets
)

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  "${as_root[@]}" apt-get update -q
  "${as_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The Windows tests run Wine in a Traditional Chinese setting too (Windows'
# code page 950), which needs that locale made.
if ! locale -a 2>/dev/null | grep -qix 'zh_TW.utf-\?8'; then
  echo "Making the locale zh_TW.UTF-8"
  "${as_root[@]}" localedef -i zh_TW -f UTF-8 zh_TW.UTF-8
fi
