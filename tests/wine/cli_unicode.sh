#!/usr/bin/env bash
# kvupdate-cli.exe with names outside the ANSI code page: its arguments,
# the paths made of them and Windows' own error texts must reach the output
# as the UTF-8 they are, whatever the code page. Run it once in a locale whose
# Windows code page is 1252 (C.UTF-8) and once in one whose page is 950
# (zh_TW.UTF-8): each page lacks some of the names below ("é", "ü" or
# "測試"), so a narrow path or text anywhere on the way shows in one of them.
# The locale's character set must be UTF-8, as Wine names the Linux files in
# it. No device is needed.
#
# Usage: cli_unicode.sh WINDOWS_BIN_DIR   (with $WINEPREFIX made)
set -uo pipefail
windows_bin=$(realpath "$1")
: "${WINEPREFIX:?}"
export WINEDEBUG=-all

locale_name=${LC_ALL:-${LANG:-}}
[ "$(locale charmap 2>/dev/null)" = UTF-8 ] ||
  { echo "cli_unicode.sh needs a UTF-8 locale made on this machine, not '$locale_name'" >&2; exit 1; }

scratch=$(mktemp -d)
# One Wine server for the whole run, its own output kept out of the programs'
# (a server a program starts writes to that program's standard error).
wineserver --persistent >/dev/null 2>&1
trap 'wineserver --kill >/dev/null 2>&1; rm -rf "$scratch"' EXIT

failures=0
passed=0
fail() {
  echo "FAIL $*" >&2
  failures=$((failures + 1))
}

# run NAME ARGS...: kvupdate-cli.exe with ARGS in a folder of its own; leaves
# its status in $status and its standard error, CR LF as LF, in $err.
run() {
  local name=$1
  shift
  mkdir -p "$scratch/$name"
  (cd "$scratch/$name" && wine "$windows_bin/kvupdate-cli.exe" "$@" >raw-out 2>raw-err)
  status=$?
  err=$(tr -d '\r' <"$scratch/$name/raw-err")
}

# expect NAME STATUS ERR_TEXT ARGS...: the exit status and standard error word
# for word.
expect() {
  local name=$1 want_status=$2 want_err=$3
  shift 3
  run "$name" "$@"
  local before=$failures
  [ "$status" = "$want_status" ] || fail "$name: exit status $status, expected $want_status"
  [ "$err" = "$want_err" ] || fail "$name: standard error was '$err'"
  [ $failures -eq $before ] && passed=$((passed + 1)) && echo "ok   $name"
}

no_such_port='No such port,run kvupdate-cli ports to list the ports.'
not_a_port='Not a serial port,run kvupdate-cli ports to list the ports.'

# A folder and a file named outside every single code page, on the Linux disk
# that Wine shows as Z:.
mkdir -p "$scratch/été 測試"
touch "$scratch/Jürgen 測試.txt"
folder="Z:${scratch//\//\\}\\été 測試"
file="Z:${scratch//\//\\}\\Jürgen 測試.txt"

# The path is opened as given: a missing one is not found, a folder and a file
# are found and are no ports. Through the ANSI code page each would become
# "C:\??" or "C:\J?rgen" and read as missing.
expect missing-path 1 "Can not Open C:\\Jürgen\\été\\測試
$no_such_port" --device 'C:\Jürgen\été\測試' open
expect folder 1 "Can not Open $folder
$not_a_port" --device "$folder" open
expect file 1 "Can not Open $file
$not_a_port" --device "$file" open

# The dump files of several ports are named from their paths' last parts, a
# byte of UTF-8 to each "_", as on Linux.
expect dump-names 2 "kvupdate-cli: C:\\a\\été and C:\\b\\été would both dump into Dump-__t__.txt
Try 'kvupdate-cli --help'." --device 'C:\a\été' --device 'C:\b\été' dump

# --trace shows Windows' own words for the failed open (in the locale's
# language) after the path, all of it UTF-8 that needs no \x escapes.
trace_case() {
  run trace --trace --device 'C:\Jürgen\測試' open
  local before=$failures
  [ "$status" = 1 ] || fail "trace: exit status $status, expected 1"
  printf '%s' "$err" | iconv -f UTF-8 -t UTF-8 >/dev/null 2>&1 ||
    fail "trace: standard error is not UTF-8: '$err'"
  case $err in
    *'\x'*) fail "trace: standard error has escaped bytes: '$err'" ;;
  esac
  local line
  line=$(printf '%s\n' "$err" | grep -F 'port not opened: C:\Jürgen\測試: ')
  [ -n "$line" ] || fail "trace: no line names the path and the system's error: '$err'"
  [ -n "${line#*測試: }" ] || fail "trace: the system's words are missing: '$line'"
  [ $failures -eq $before ] && passed=$((passed + 1)) && echo "ok   trace"
}
trace_case

echo "$passed passed, $failures failed (in $locale_name)"
[ $failures -eq 0 ]
