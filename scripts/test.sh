#!/usr/bin/env bash
# Builds everything and runs every test: the Linux build, then the Windows
# build under Wine (the unit suites, the command line against the Linux
# build's simulated device, the window under Xvfb, the installer), then the
# browser page in headless chromium against the same simulated device.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
ctest --test-dir build --output-on-failure -j "$(nproc)"
scripts/build-windows.sh -DKVUPDATE_LINUX_BIN="$PWD/build/bin" -DKVUPDATE_TEST_PACKAGE=ON
scripts/package-windows.sh
ctest --test-dir build-windows --output-on-failure -j "$(nproc)"
scripts/build-web.sh
scripts/test-web.sh
