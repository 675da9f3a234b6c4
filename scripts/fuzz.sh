#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz/ and runs each for
# SECONDS_PER_TARGET (default 10), or only the targets named after it.
# The seeds in fuzz/corpus/ are copied into build-fuzz/corpus/, which grows
# from run to run, so that what the fuzzer adds stays out of the repository.
# Exits non-zero when a target crashed, hung or broke an invariant; its input
# is named below, and build-fuzz/fuzz/fuzz_TARGET INPUT replays it.
#   scripts/fuzz.sh [SECONDS_PER_TARGET] [TARGET ...]   targets: device_replies image_files dump_compare
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-10}"
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(device_replies image_files dump_compare)
case "$seconds" in '' | *[!0-9]*) echo "usage: $0 [SECONDS_PER_TARGET] [TARGET ...]" >&2; exit 2 ;; esac

scripts/setup-debian.sh

build=build-fuzz
cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKVUPDATE_FUZZ=ON \
  -DKVUPDATE_BUILD_TESTS=OFF -DKVUPDATE_BUILD_BENCH=OFF -DKVUPDATE_BUILD_UI=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target "${targets[@]/#/fuzz_}" >/dev/null

failed=0
for target in "${targets[@]}"; do
  corpus="$build/corpus/$target"
  findings="$build/findings/$target"
  log="$build/logs/$target.log"
  mkdir -p "$corpus" "$findings" "$(dirname "$log")"
  cp -r "fuzz/corpus/$target/." "$corpus/"
  options=(-max_total_time="$seconds" -timeout=5 -max_len=4096 -print_final_stats=1
           -artifact_prefix="$findings/")
  [ -f "fuzz/$target.dict" ] && options+=(-dict="fuzz/$target.dict")

  # Findings of earlier runs stay; this run's are those newer than the mark.
  mark="$findings/.run-start"
  touch "$mark"
  status=0
  "$build/fuzz/fuzz_$target" "${options[@]}" "$corpus" >"$log" 2>&1 || status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  found=$(find "$findings" -type f -newer "$mark" ! -name .run-start)
  if [ "$status" -eq 0 ] && [ -z "$found" ]; then
    printf '%-16s %10s runs in %ss  nothing found\n' "$target" "${runs:-?}" "$seconds"
  else
    failed=1
    printf '%-16s %10s runs in %ss  FOUND (exit %s), log %s\n' "$target" "${runs:-?}" "$seconds" "$status" "$log"
    [ -z "$found" ] || printf '    %s\n' $found
  fi
done
exit "$failed"
