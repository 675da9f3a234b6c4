#!/usr/bin/env bash
# Runs a command while a simulated device (the Linux build's) is the Wine
# prefix's COM2: dosdevices/com2 points at its pseudo-terminal. The command
# finds the device's log (what reached it) in $KVUPDATE_DEVICE_LOG, and
# $KVUPDATE_DEVICE_OPTIONS gives the simulator options of its own.
#
# Usage: with_device.sh LINUX_BIN_DIR COMMAND...   (with $WINEPREFIX made)
set -uo pipefail
linux_bin=$(realpath "$1")
shift
: "${WINEPREFIX:?}"
ports=$(mktemp -d)
export KVUPDATE_DEVICE_LOG=$ports/device.log
# shellcheck disable=SC2086 # the options are words
"$linux_bin/kvupdate-devicesim" --ports "$ports" --com 2 --log "$KVUPDATE_DEVICE_LOG" \
  ${KVUPDATE_DEVICE_OPTIONS:-} >"$ports/sim.log" 2>&1 &
sim=$!
trap 'kill $sim 2>/dev/null; wait $sim 2>/dev/null; rm -rf "$ports"' EXIT
for _ in $(seq 100); do [ -L "$ports/COM2" ] && break; sleep 0.05; done
[ -L "$ports/COM2" ] || { echo "the simulated device did not start: $(cat "$ports/sim.log")" >&2; exit 1; }
ln -sfn "$(readlink "$ports/COM2")" "$WINEPREFIX/dosdevices/com2"
"$@"
