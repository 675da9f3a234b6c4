#!/usr/bin/env bash
# Builds the Debian package build/kvupdate_<version>_amd64.deb from the build
# in build/ (made or brought up to date first).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
cd build
cpack -G DEB >/dev/null
ls "$PWD"/kvupdate_*.deb
