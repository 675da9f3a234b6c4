#!/usr/bin/env bash
# Builds kvupdate and runs it against the simulated device: the device is
# linked as COM2 in demo/ports, and the tool opens it as a user would.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
demo="$PWD/demo"
mkdir -p "$demo/ports"
export KVUPDATE_PORTS="$demo/ports"

build/bin/kvupdate-devicesim --ports "$KVUPDATE_PORTS" --com 2 >"$demo/devicesim.log" 2>&1 &
simulator=$!
trap 'kill "$simulator" 2>/dev/null; wait "$simulator" 2>/dev/null || true' EXIT
for _ in $(seq 50); do [ -e "$KVUPDATE_PORTS/COM2" ] && break; sleep 0.1; done
cat "$demo/devicesim.log"

cd "$demo"
"$OLDPWD/build/bin/kvupdate-cli" --com 2 open
