#!/usr/bin/env bash
# Measures whole commands against the line's physical limit (about five
# minutes: each paced transfer moves 1 MiB at 115200 baud), then the pure
# work in the benchmarks. Pass --quick for a fast look with small images, and
# --windows to measure the Windows command line under Wine too (three
# minutes more).
set -euo pipefail
cd "$(dirname "$0")/.."
args=()
windows=no
for arg in "$@"; do
  if [ "$arg" = --windows ]; then windows=yes; else args+=("$arg"); fi
done
scripts/build.sh -DKVUPDATE_BUILD_BENCH=ON
[ -x build/bin/kvupdate-window-perf ] && args+=(--window build/bin/kvupdate-window-perf)
if [ $windows = yes ]; then
  scripts/build-windows.sh
  export WINEPREFIX="$PWD/build-windows/wineprefix" WINEDEBUG=-all
  bash tests/wine/make_prefix.sh
  args+=(--windows build-windows/bin/kvupdate-cli.exe)
fi
build/bin/kvupdate-perf "${args[@]}"
build/bin/kvupdate-bench --benchmark_min_time=0.2
