#!/usr/bin/env bash
# Measures whole commands against the line's physical limit (about five
# minutes: each paced transfer moves 1 MiB at 115200 baud), then the pure
# work in the benchmarks. Pass --quick for a fast look with small images, and
# --windows to measure the Windows command line under Wine too (three
# minutes more), and --web to measure the browser page in headless chromium,
# its paced upload with the tab in view and hidden (under a minute more).
set -euo pipefail
cd "$(dirname "$0")/.."
args=()
windows=no
web=no
for arg in "$@"; do
  case "$arg" in
    --windows) windows=yes ;;
    --web) web=yes ;;
    *) args+=("$arg") ;;
  esac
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
if [ $web = yes ]; then
  scripts/build-web.sh
  (cd tests/web && /usr/bin/python3 perf_page.py)
fi
