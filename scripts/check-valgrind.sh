#!/usr/bin/env bash
# Runs the command line's whole job under valgrind against the simulated
# device: open, database and wave uploads, dump and verify. Any memory error
# or leak fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
scripts/build.sh
work="$(mktemp -d)"
trap 'kill "${simulator:-}" 2>/dev/null || true; rm -rf "$work"' EXIT
build/bin/kvupdate-demodata "$work"
export KVUPDATE_PORTS="$work/ports"
build/bin/kvupdate-devicesim --ports "$KVUPDATE_PORTS" --com 4 >"$work/devicesim.log" 2>&1 &
simulator=$!
for _ in $(seq 50); do [ -e "$KVUPDATE_PORTS/COM4" ] && break; sleep 0.1; done

cd "$work"
for command in open test-wave update-db update-wave dump verify-db; do
  if ! valgrind -q --log-file="$work/valgrind.log" --error-exitcode=99 --leak-check=full \
    --errors-for-leak-kinds=definite,indirect "$root/build/bin/kvupdate-cli" --trace --com 4 "$command" >"$work/command.log" 2>&1; then
    # The terminal ioctls that valgrind does not model are harmless notes.
    grep -v -e 'unhandled ioctl' -e 'spurious value errors' -e 'README_MISSING_SYSCALL' "$work/valgrind.log" || true
    echo "--- what kvupdate-cli $command said, with its line trace:"
    tail -n 60 "$work/command.log"
    echo "--- the simulated device:"
    cat "$work/devicesim.log"
    echo "valgrind: kvupdate-cli $command FAILED"
    exit 1
  fi
  echo "valgrind: kvupdate-cli $command clean"
done
