#!/usr/bin/env bash
# Runs a command on an X display of its own (Xvfb) with a Wine server of its
# own: Wine binds its desktop to the display of the server's first program,
# so a server left from a test without a display would refuse windows.
# Tests that use it run alone (RUN_SERIAL).
set -uo pipefail
: "${WINEPREFIX:?}"
wineserver --kill >/dev/null 2>&1
xvfb-run -a -s "-screen 0 800x600x24" "$@"
status=$?
wineserver --kill >/dev/null 2>&1
exit $status
