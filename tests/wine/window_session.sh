#!/usr/bin/env bash
# kvupdate.exe under Wine on an X display of its own, driven from the
# keyboard as a user would: it opens with its caption and the folder it
# starts in; Shift+Tab and Space open the folder chooser, where the user
# types the folder that holds the files (a long one, shortened in the middle
# in the line); Tab reaches "Open COM Port", Space opens COM2 (the Linux
# simulated device), Enter then runs the default button, "Update Camera
# Database"; Esc during the upload asks whether to stop it, No lets it go on,
# and Esc closes the window once it is idle. A second start opens in the
# folder chosen and tries COM99, where no port is: the error box, then the
# port list back; COM02 then dumps the device, and the box says how the dump
# matches CameraDB.sr. The device keeps the real line's pace, so that the
# upload's bar can be seen. The Linux command line then proves the device
# holds the file. Screenshots of each step go to SHOTS_DIR for a person to
# look at.
#
# Usage: on_display.sh bash window_session.sh WINDOWS_BIN_DIR LINUX_BIN_DIR SHOTS_DIR
set -euo pipefail
windows_bin=$(realpath "$1")
linux_bin=$(realpath "$2")
shots=$3
: "${WINEPREFIX:?}" "${DISPLAY:?needs an X display (xvfb-run)}"
export WINEDEBUG=-all
caption='ZO DOZ Orevev Ezurod - Edido Devozo Raduruz'
chooser='Folder of CameraDB.sr, the wave files and Dump.txt'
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
  # The prefix is left without the folder, which goes with this run.
  wine reg delete 'HKCU\Software\kvupdate' /f >/dev/null 2>&1
  wineserver --kill >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL $*" >&2
  exit 1
}

# The window starts in one folder; the files are in one of its own, long
# enough for the folder line to shorten it. The prefix's registry may
# remember another folder from an earlier run.
start="$work/Camera database and voice prompts"
folder="$start/for the detector in the car"
mkdir -p "$work/ports" "$folder"
"$linux_bin/kvupdate-demodata" "$folder" >/dev/null
wine reg delete 'HKCU\Software\kvupdate' /f >/dev/null 2>&1 || true
"$linux_bin/kvupdate-devicesim" --ports "$work/ports" --com 2 --pace >"$work/sim.log" 2>&1 &
sim_pid=$!
for _ in $(seq 100); do [ -L "$work/ports/COM2" ] && break; sleep 0.05; done
ln -sfn "$(readlink "$work/ports/COM2")" "$WINEPREFIX/dosdevices/com2"

shot() { import -window root "$shots/$1.png"; }
start_window() {
  (cd "$start" && exec wine "$windows_bin/kvupdate.exe") &
  app_pid=$!
  window=$(timeout 60 xdotool search --sync --name "^$caption\$" | head -1) ||
    fail "no window captioned '$caption'"
  sleep 1
}
# Without a window manager, a box that Wine shows after start gets no
# keyboard of its own: it is given the X input focus, then its keys.
answer_box() { # CAPTION XDOTOOL_COMMAND...
  local box
  box=$(xdotool search --onlyvisible --name "^$1\$" | head -1) || return 1
  xdotool windowfocus --sync "$box" "${@:2}" 2>/dev/null
  for _ in $(seq 50); do
    xdotool search --onlyvisible --name "^$1\$" >/dev/null || break
    sleep 0.1
  done
  xdotool search --onlyvisible --name "^$1\$" >/dev/null && return 1
  xdotool windowfocus --sync "$window" 2>/dev/null
}
wait_for_exit() {
  for _ in $(seq 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$app_pid" 2>/dev/null && fail "Esc did not close the window"
  wait "$app_pid" || fail "kvupdate.exe ended with status $?"
  app_pid=
}

start_window
echo "ok   the window opens with its caption"
shot 1-start

# The focus starts on EXIT; the tab stop before it is the folder's button.
xdotool key --delay 200 shift+Tab space
timeout 20 xdotool search --sync --onlyvisible --name "^$chooser\$" >/dev/null ||
  fail "the folder's button opened no chooser"
sleep 1
shot 2-folder-chooser
# xdotool's type takes every word after it as text: the name, then Enter.
xdotool windowfocus --sync "$(xdotool search --onlyvisible --name "^$chooser\$" | head -1)" \
  type --delay 50 "$(basename "$folder")"
answer_box "$chooser" key Return ||
  fail "the folder chooser took no folder"
echo "ok   the folder chooser chooses the folder"
# From the folder's button, the tab stop after EXIT is "Open COM Port".
xdotool key --delay 200 Tab Tab space
sleep 4
shot 3-opened
xdotool key Return
sleep 3 # the entry, the announcement, then the blocks at the line's pace
shot 4-uploading
# Esc during the upload asks whether to stop it; No lets it go on.
xdotool key Escape
timeout 20 xdotool search --sync --onlyvisible --name '^Stop$' >/dev/null ||
  fail "Esc during the upload asked nothing"
sleep 0.5
shot 5-stop-question
answer_box Stop key n || fail "the stop question took no answer"
echo "ok   Esc during the upload asks, and No lets it go on"
# The simulated device keeps what it was sent in its flash file.
database_size=$(stat -c %s "$folder/CameraDB.sr")
for _ in $(seq 600); do
  [ "$(stat -c %s "$work/ports/COM2.flash" 2>/dev/null || echo 0)" = "$database_size" ] && break
  sleep 0.1
done
sleep 2 # the verdict, the information query and the exit token follow
shot 6-database-updated
# The About box from the window menu's last entry is not reachable without a
# window manager; Esc closes the window.
xdotool key Escape
wait_for_exit
echo "ok   Esc closes the window"

# Again, in the folder chosen, with COM99, where nothing is: the error box
# comes up over the window, and once it is answered the port list and "Open
# COM Port" are back. COM02 from the list then opens the device, and "Dump
# Camera Database For Compare" (the fourth tab stop after the default button)
# dumps it; the box at its end says how the dump matches CameraDB.sr.
start_window
xdotool key --delay 200 Tab Tab End shift+Tab space
timeout 20 xdotool search --sync --onlyvisible --name '^kvupdate$' >/dev/null ||
  fail "no error box for COM99"
sleep 1
shot 7-error-box
answer_box kvupdate key Return || fail "the error box took no answer"
sleep 0.5
shot 8-list-back
echo "ok   a port that fails shows its box, then the port list is back"
xdotool key --delay 200 Tab Home Down shift+Tab space
sleep 4
xdotool key --delay 200 Tab Tab Tab Tab space
timeout 120 xdotool search --sync --onlyvisible --name '^Dump flash data$' >/dev/null ||
  fail "no box at the end of the dump"
sleep 2
shot 9-dump-box
answer_box 'Dump flash data' key Return || fail "the dump's box took no answer"
[ -s "$folder/Dump.txt" ] || fail "the second start did not open in the folder chosen"
xdotool key Escape
wait_for_exit
echo "ok   the device on COM02 dumps, and the box says how it matches"

# The window's upload reached the device: a dump matches CameraDB.sr.
verified=$(cd "$folder" && KVUPDATE_PORTS="$work/ports" "$linux_bin/kvupdate-cli" --com 2 verify-db 2>&1) ||
  fail "the device does not hold CameraDB.sr after the window's update: $verified"
echo "ok   the keyboard's session updated the device: $(grep 'Matching blocks' <<<"$verified")"
echo "7 passed, 0 failed"
