#!/usr/bin/env bash
# Installs what is missing and cross-builds the Windows programs with
# MinGW-w64 into build-windows/ (kvupdate.exe and kvupdate-cli.exe in
# build-windows/bin/, with the test programs that run under Wine).
# Extra arguments go to CMake's configure step.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-debian.sh
cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-Release}" "$@" >/dev/null
cmake --build build-windows -j "$(nproc)"
