#!/usr/bin/env bash
# The installer made by scripts/package-windows.sh, run silently (/S) under
# Wine as a user without administrator rights: it installs both programs, the
# README, the Start-menu entry and the uninstall record into the user's own
# folders; the uninstaller, also silent, takes all of it away again.
#
# Usage: installer.sh PACKAGE_DIR   (with $WINEPREFIX made)
set -uo pipefail
package=$(realpath "$1")
: "${WINEPREFIX:?}"
export WINEDEBUG=-all
setup=$(ls "$package"/kvupdate-*-setup.exe 2>/dev/null | head -1)
[ -n "$setup" ] || { echo "FAIL no installer in $package (scripts/package-windows.sh)" >&2; exit 1; }

failures=0
fail() {
  echo "FAIL $*" >&2
  failures=$((failures + 1))
}

user=$(wine cmd /c 'echo %USERNAME%' 2>/dev/null | tr -d '\r')
home="$WINEPREFIX/drive_c/users/$user"
installed="$home/AppData/Local/Programs/kvupdate"
shortcut="$home/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/kvupdate.lnk"
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\kvupdate'

wine "$setup" /S
wineserver --wait
for file in kvupdate.exe kvupdate-cli.exe README.txt uninstall.exe; do
  [ -f "$installed/$file" ] || fail "not installed: $file"
done
[ -f "$shortcut" ] || fail "no Start-menu entry"
wine reg query "$uninstall_key" /v DisplayName >/dev/null 2>&1 || fail "no uninstall record"
# The installed command line runs.
wine "$installed/kvupdate-cli.exe" --help | grep -q 'Usage: kvupdate-cli' || fail "the installed kvupdate-cli does not run"
[ $failures -eq 0 ] && echo "ok   the installer installs for the user alone"

before=$failures
wine "$installed/uninstall.exe" /S
wineserver --wait
# The uninstaller runs from a copy of itself, which ends a moment later.
for _ in $(seq 50); do [ -e "$installed" ] || break; sleep 0.1; done
[ -e "$installed" ] && fail "left behind: $(ls "$installed")"
[ -f "$shortcut" ] && fail "the Start-menu entry is left"
wine reg query "$uninstall_key" >/dev/null 2>&1 && fail "the uninstall record is left"
[ $failures -eq $before ] && echo "ok   the uninstaller removes it all"

echo "$(( 2 - (failures > 0 ? 1 : 0) )) passed, $((failures > 0 ? 1 : 0)) failed"
[ $failures -eq 0 ]
