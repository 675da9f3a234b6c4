#!/usr/bin/env bash
# Builds kvupdate and runs it against the simulated device, linked as COM2 in
# demo/ports, in a folder holding a sample CameraDB.sr and the 28 wave files.
# With a display the window opens; without one the command line shows the
# same work: open the port, update the database, and check it by a dump.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
scripts/build.sh
demo="$root/demo"
mkdir -p "$demo/ports"
build/bin/kvupdate-demodata --force "$demo"
export KVUPDATE_PORTS="$demo/ports"

build/bin/kvupdate-devicesim --ports "$KVUPDATE_PORTS" --com 2 --pace >"$demo/devicesim.log" 2>&1 &
simulator=$!
trap 'kill "$simulator" 2>/dev/null; wait "$simulator" 2>/dev/null || true' EXIT
for _ in $(seq 50); do [ -e "$KVUPDATE_PORTS/COM2" ] && break; sleep 0.1; done
cat "$demo/devicesim.log"

cd "$demo"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -x "$root/build/bin/kvupdate" ]; then
  echo "Opening the kvupdate window; COM02 is the simulated device. Close it with EXIT."
  # Settings of its own, so that the window opens in the demo folder even
  # where the user's window remembers another.
  XDG_CONFIG_HOME="$demo/config" "$root/build/bin/kvupdate"
else
  echo "No display here, so the window can not be shown: the command line does the same work."
  echo "To see the window, run scripts/demo.sh in a desktop session (or over ssh -X)."
  "$root/build/bin/kvupdate-cli" --com 2 open
  "$root/build/bin/kvupdate-cli" --com 2 update-db
  "$root/build/bin/kvupdate-cli" --com 2 verify-db
fi
