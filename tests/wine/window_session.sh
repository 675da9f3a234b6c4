#!/usr/bin/env bash
# kvupdate.exe under Wine on an X display of its own, driven from the
# keyboard as a user would: it opens with its caption, Tab reaches "Open COM
# Port", Space opens COM2 (the Linux simulated device), Enter then runs the
# default button, "Update Camera Database", and Esc closes the window; a
# second start tries COM99, where no port is, and shows the error box. The
# device keeps the real line's pace, so that the upload's bar can be seen. The
# Linux command line then proves the device holds the file. Screenshots of
# each step go to SHOTS_DIR for a person to look at.
#
# Usage: on_display.sh bash window_session.sh WINDOWS_BIN_DIR LINUX_BIN_DIR SHOTS_DIR
set -euo pipefail
windows_bin=$(realpath "$1")
linux_bin=$(realpath "$2")
shots=$3
: "${WINEPREFIX:?}" "${DISPLAY:?needs an X display (xvfb-run)}"
export WINEDEBUG=-all
caption='ZO DOZ Orevev Ezurod - Edido Devozo Raduruz'
mkdir -p "$shots"
rm -f "$shots"/*.png

work=$(mktemp -d)
sim_pid= app_pid=
# One Wine server for the run (on this display), its own output kept out of the test's.
wineserver --persistent >/dev/null 2>&1
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null
  wait 2>/dev/null
  wineserver --kill >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL $*" >&2
  exit 1
}

mkdir -p "$work/ports" "$work/folder"
"$linux_bin/kvupdate-demodata" "$work/folder" >/dev/null
"$linux_bin/kvupdate-devicesim" --ports "$work/ports" --com 2 --pace >"$work/sim.log" 2>&1 &
sim_pid=$!
for _ in $(seq 100); do [ -L "$work/ports/COM2" ] && break; sleep 0.05; done
ln -sfn "$(readlink "$work/ports/COM2")" "$WINEPREFIX/dosdevices/com2"

(cd "$work/folder" && exec wine "$windows_bin/kvupdate.exe") &
app_pid=$!
window=$(timeout 60 xdotool search --sync --name "^$caption\$" | head -1) ||
  fail "no window captioned '$caption'"
echo "ok   the window opens with its caption"
sleep 1
shot() { import -window root "$shots/$1.png"; }
shot 1-start

# The focus starts on EXIT; the next tab stop is "Open COM Port".
xdotool key --delay 200 Tab space
sleep 4
shot 2-opened
xdotool key Return
sleep 3 # the entry, the announcement, then the blocks at the line's pace
shot 3-uploading
# The simulated device keeps what it was sent in its flash file.
database_size=$(stat -c %s "$work/folder/CameraDB.sr")
for _ in $(seq 600); do
  [ "$(stat -c %s "$work/ports/COM2.flash" 2>/dev/null || echo 0)" = "$database_size" ] && break
  sleep 0.1
done
sleep 2 # the verdict, the information query and the exit token follow
shot 4-database-updated
# The About box from the window menu's last entry is not reachable without a
# window manager; Esc closes the window.
xdotool key Escape
for _ in $(seq 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app_pid" 2>/dev/null && fail "Esc did not close the window"
wait "$app_pid" || fail "kvupdate.exe ended with status $?"
app_pid=
echo "ok   Esc closes the window"

# Again, with COM99, where nothing is: the error box comes up over the
# window. Without a window manager no input reaches a box that Wine shows
# after start, so the box is left unanswered here; window_tests answers it
# and checks that the window is idle after it.
(cd "$work/folder" && exec wine "$windows_bin/kvupdate.exe") &
app_pid=$!
timeout 60 xdotool search --sync --name "^$caption\$" >/dev/null || fail "no second window"
sleep 1
xdotool key --delay 200 Tab Tab End shift+Tab space
timeout 20 xdotool search --sync --name '^Error$' >/dev/null || fail "no error box for COM99"
sleep 1
shot 5-error-box
echo "ok   a port that fails shows its box"

# The window's upload reached the device: a dump matches CameraDB.sr.
verified=$(cd "$work/folder" && KVUPDATE_PORTS="$work/ports" "$linux_bin/kvupdate-cli" --com 2 verify-db 2>&1) ||
  fail "the device does not hold CameraDB.sr after the window's update: $verified"
echo "ok   the keyboard's session updated the device: $(grep 'Matching blocks' <<<"$verified")"
echo "4 passed, 0 failed"
