#!/usr/bin/env bash
# The installer made by scripts/package-windows.sh, run silently (/S) under
# Wine as a user without administrator rights: it installs both programs, the
# README, the Start-menu entries and the uninstall record into the user's own
# folders. While the installed window runs, both the installer and the
# uninstaller refuse with a failing status and change nothing, and so do they
# while kvupdate-cli.exe runs (it has no window: its file is what tells it);
# once both are closed, the uninstaller, also silent, takes all of it away
# again.
#
# Usage: on_display.sh [with_device.sh LINUX_BIN_DIR] bash installer.sh PACKAGE_DIR
# (with $WINEPREFIX made)
set -uo pipefail
package=$(realpath "$1")
: "${WINEPREFIX:?}" "${DISPLAY:?needs an X display (xvfb-run)}"
export WINEDEBUG=-all
setup=$(ls "$package"/kvupdate-*-setup.exe 2>/dev/null | head -1)
[ -n "$setup" ] || { echo "FAIL no installer in $package (scripts/package-windows.sh)" >&2; exit 1; }
caption='ZO DOZ Orevev Ezurod - Edido Devozo Raduruz'

work=$(mktemp -d)
app_pid=
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

failures=0 passed=0 failed=0
fail() {
  echo "FAIL $*" >&2
  failures=$((failures + 1))
}
# check NAME: the steps since the last check pass when nothing failed in them.
before=0
check() {
  if [ $failures -eq $before ]; then
    echo "ok   $1"
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
  fi
  before=$failures
}

user=$(wine cmd /c 'echo %USERNAME%' 2>/dev/null | tr -d '\r')
home="$WINEPREFIX/drive_c/users/$user"
installed="$home/AppData/Local/Programs/kvupdate"
start_menu="$home/AppData/Roaming/Microsoft/Windows/Start Menu/Programs"
shortcuts=("$start_menu/kvupdate.lnk" "$start_menu/kvupdate README.lnk")
files=(kvupdate.exe kvupdate-cli.exe README.txt uninstall.exe)
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\kvupdate'

all_installed() {
  for file in "${files[@]}"; do
    [ -f "$installed/$file" ] || fail "$1: no $file"
  done
  for link in "${shortcuts[@]}"; do
    [ -f "$link" ] || fail "$1: no Start-menu entry $(basename "$link")"
  done
  wine reg query "$uninstall_key" /v DisplayName >/dev/null 2>&1 || fail "$1: no uninstall record"
}

# The installed files as they stand, to tell that nothing was replaced.
stamps() { (cd "$installed" && stat -c '%n %Y %s' "${files[@]}" 2>&1); }

wine "$setup" /S
wineserver --wait
all_installed "after install"
# The installed command line runs.
wine "$installed/kvupdate-cli.exe" --help | grep -q 'Usage: kvupdate-cli' || fail "the installed kvupdate-cli does not run"
# Settings > Apps shows who made it and how much room it takes.
publisher=$(wine reg query "$uninstall_key" /v Publisher 2>/dev/null | tr -d '\r' |
  sed -n 's/.*REG_SZ *//p')
[ -n "$publisher" ] || fail "the uninstall record names no publisher"
size=$(wine reg query "$uninstall_key" /v EstimatedSize 2>/dev/null | tr -d '\r' |
  sed -n 's/.*REG_DWORD *//p')
[ -n "$size" ] && [ $((size)) -gt 100 ] || fail "the uninstall record's EstimatedSize is '$size' KiB"
check "the installer installs for the user alone, README in the Start menu"

(cd "$work" && exec wine "$installed/kvupdate.exe") &
app_pid=$!
if timeout 60 xdotool search --sync --name "^$caption\$" >/dev/null; then
  wine "$setup" /S && fail "the installer succeeds while kvupdate runs"
  # _?= runs the uninstaller where it is, not from a copy, so that its
  # status is the status of the uninstall.
  wine "$installed/uninstall.exe" /S "_?=$(winepath -w "$installed")" &&
    fail "the uninstaller succeeds while kvupdate runs"
  all_installed "uninstall while kvupdate runs"
  # Esc closes the window.
  xdotool key Escape
  for _ in $(seq 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$app_pid" 2>/dev/null && fail "Esc did not close the window"
  app_pid=
else
  fail "the installed kvupdate.exe shows no window captioned '$caption'"
fi
check "while kvupdate runs, installer and uninstaller fail and change nothing"

# kvupdate-cli.exe has no window to find: a silent upgrade would leave the
# running file in place and report success, and an uninstall would take the
# window and leave its shortcut. Both must fail and change nothing. Needs the
# simulated device as COM2 with a long wave test, to keep the command busy.
if [ -n "${KVUPDATE_DEVICE_LOG:-}" ]; then
  wine "$installed/kvupdate-cli.exe" --com 2 test-wave >"$work/cli.log" 2>&1 &
  cli_pid=$!
  for _ in $(seq 100); do [ -s "$KVUPDATE_DEVICE_LOG" ] && break; sleep 0.1; done
  kill -0 "$cli_pid" 2>/dev/null || fail "kvupdate-cli ended before the test: $(cat "$work/cli.log")"
  was=$(stamps)
  sleep 1  # a file written now would show a later time
  wine "$setup" /S && fail "a silent upgrade succeeds while kvupdate-cli runs"
  wine "$installed/uninstall.exe" /S "_?=$(winepath -w "$installed")" &&
    fail "the uninstaller succeeds while kvupdate-cli runs"
  all_installed "install and uninstall while kvupdate-cli runs"
  [ "$(stamps)" = "$was" ] || fail "files changed while kvupdate-cli runs: $(diff <(echo "$was") <(stamps))"
  wait "$cli_pid" || fail "kvupdate-cli test-wave failed: $(cat "$work/cli.log")"
  check "while kvupdate-cli runs, installer and uninstaller fail and change nothing"
fi

wine "$installed/uninstall.exe" /S
wineserver --wait
# The uninstaller runs from a copy of itself, which ends a moment later.
for _ in $(seq 50); do [ -e "$installed" ] || break; sleep 0.1; done
[ -e "$installed" ] && fail "left behind: $(ls "$installed")"
for link in "${shortcuts[@]}"; do
  [ -f "$link" ] && fail "the Start-menu entry $(basename "$link") is left"
done
wine reg query "$uninstall_key" >/dev/null 2>&1 && fail "the uninstall record is left"
check "the uninstaller removes it all once kvupdate is closed"

echo "$passed passed, $failed failed"
[ $failures -eq 0 ]
