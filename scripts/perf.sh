#!/usr/bin/env bash
# Measures whole commands against the line's physical limit (about five
# minutes: each paced transfer moves 1 MiB at 115200 baud), then the pure
# work in the benchmarks. Pass --quick for a fast look with small images.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh -DKVUPDATE_BUILD_BENCH=ON
window=()
[ -x build/bin/kvupdate-window-perf ] && window=(--window build/bin/kvupdate-window-perf)
build/bin/kvupdate-perf "${window[@]}" "$@"
build/bin/kvupdate-bench --benchmark_min_time=0.2
