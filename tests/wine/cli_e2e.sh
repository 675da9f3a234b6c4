#!/usr/bin/env bash
# kvupdate-cli.exe under Wine against the simulated device, which stays a
# Linux program: the Wine prefix's dosdevices/com2 points at the simulator's
# pseudo-terminal, so the Windows program reaches it as \\.\COM2 through
# Wine's own serial layer. Each case runs the Windows program and the Linux
# one against fresh simulators of the same kind and demands the same exit
# status, the same standard output and error (Windows ends lines with CR LF)
# and the same Dump.txt, and checks the texts that matter word for word.
#
# Usage: cli_e2e.sh WINDOWS_BIN_DIR LINUX_BIN_DIR   (with $WINEPREFIX made)
set -uo pipefail
windows_bin=$(realpath "$1")
linux_bin=$(realpath "$2")
here=$(dirname "$(realpath "$0")")
: "${WINEPREFIX:?}"
export WINEDEBUG=-all

scratch=$(mktemp -d)
sim_pid=
stop_sim() {
  if [ -n "$sim_pid" ]; then
    kill "$sim_pid" 2>/dev/null
    wait "$sim_pid" 2>/dev/null
    sim_pid=
  fi
}
# One Wine server for the whole run, its own output kept out of the programs'.
wineserver --persistent >/dev/null 2>&1
trap 'stop_sim; wineserver --kill >/dev/null 2>&1; rm -rf "$scratch"' EXIT

failures=0
passed=0
port=2

# text NAME: one of the programs' texts, as their code has it; its wording is
# checked in the core's own test. It runs in a subshell, which cannot end
# the script: a name it does not know is counted as a failure at the end.
# fill TEMPLATE VALUE...: each {} of the template in turn replaced by the
# next value.
text() {
  "$linux_bin/kvupdate-texts" "$1" || echo "$1" >>"$scratch/unknown-texts"
}
fill() {
  local filled=$1 value
  shift
  for value in "$@"; do filled=${filled/"{}"/"$value"}; done
  printf '%s' "$filled"
}
folder_line=$(text workFolder)
fail() {
  echo "FAIL $*" >&2
  failures=$((failures + 1))
}

# start_sim DIR [SIMULATOR OPTIONS...]: a fresh simulated device as COM2 in DIR/ports.
start_sim() {
  local dir=$1
  shift
  mkdir -p "$dir/ports"
  "$linux_bin/kvupdate-devicesim" --ports "$dir/ports" --com 2 "$@" >"$dir/sim.log" 2>&1 &
  sim_pid=$!
  for _ in $(seq 100); do
    [ -L "$dir/ports/COM2" ] && return 0
    sleep 0.05
  done
  echo "the simulated device did not start: $(cat "$dir/sim.log")" >&2
  exit 1
}

# run_side SIDE DIR FILES COMMANDS [SIMULATOR OPTIONS...]: runs one platform's
# program in DIR/work for each of the comma-separated COMMANDS in turn, on
# COM$port; leaves the last one's status, out and err in DIR, CR LF as LF.
run_side() {
  local side=$1 dir=$2 files=$3 commands=$4
  shift 4
  mkdir -p "$dir/work"
  case $files in
    db | waves) "$linux_bin/kvupdate-demodata" "$dir/work" >/dev/null ;;
  esac
  [ "$files" = waves ] && rm -f "$dir/work/CameraDB.sr"
  start_sim "$dir" "$@"
  local status command
  [ "$side" = windows ] && ln -sfn "$(readlink "$dir/ports/COM2")" "$WINEPREFIX/dosdevices/com2"
  for command in ${commands//,/ }; do
    if [ "$side" = windows ]; then
      (cd "$dir/work" && wine "$windows_bin/kvupdate-cli.exe" --com "$port" "$command" \
        >raw-out 2>raw-err)
      status=$?
    else
      (cd "$dir/work" && KVUPDATE_PORTS="$dir/ports" "$linux_bin/kvupdate-cli" --com "$port" \
        "$command" >raw-out 2>raw-err)
      status=$?
    fi
  done
  stop_sim
  echo "$status" >"$dir/status"
  tr -d '\r' <"$dir/work/raw-out" >"$dir/out"
  tr -d '\r' <"$dir/work/raw-err" >"$dir/err"
}

# check NAME FILES COMMAND STATUS ERR_TEXT OUT_TEXT [SIMULATOR OPTIONS...]
# ERR_TEXT is standard error word for word (@FOLDER@ for the working folder);
# OUT_TEXT must stand in standard output.
check() {
  local name=$1 files=$2 command=$3 status=$4 err_text=$5 out_text=$6
  shift 6
  local win="$scratch/$name/windows" lin="$scratch/$name/linux"
  run_side windows "$win" "$files" "$command" "$@"
  run_side linux "$lin" "$files" "$command" "$@"
  local before=$failures
  # A message about an input file names the folder on its second line, each
  # side its own: @FOLDER@ in ERR_TEXT stands for it.
  local win_err lin_err win_folder
  win_folder=$(winepath -w "$win/work" 2>/dev/null)
  win_err=$(cat "$win/err")
  win_err=${win_err//"$(fill "$folder_line" "$win_folder")"/"$(fill "$folder_line" @FOLDER@)"}
  lin_err=$(cat "$lin/err")
  lin_err=${lin_err//"$(fill "$folder_line" "$lin/work")"/"$(fill "$folder_line" @FOLDER@)"}
  [ "$(cat "$win/status")" = "$status" ] || fail "$name: exit status $(cat "$win/status"), expected $status"
  [ "$win_err" = "$err_text" ] || fail "$name: standard error was '$(cat "$win/err")'"
  [ -z "$out_text" ] || grep -qF -- "$out_text" "$win/out" || fail "$name: standard output lacks '$out_text': $(cat "$win/out")"
  cmp -s "$win/out" "$lin/out" || fail "$name: standard output differs from Linux: $(diff "$lin/out" "$win/out")"
  [ "$win_err" = "$lin_err" ] || fail "$name: standard error differs from Linux: '$lin_err'"
  [ "$(cat "$win/status")" = "$(cat "$lin/status")" ] || fail "$name: exit status differs from Linux"
  if [ -f "$lin/work/Dump.txt" ] || [ -f "$win/work/Dump.txt" ]; then
    cmp -s "$win/work/Dump.txt" "$lin/work/Dump.txt" || fail "$name: Dump.txt differs from Linux"
  fi
  [ $failures -eq $before ] && passed=$((passed + 1)) && echo "ok   $name"
}

open_out="$(text portOpened)
$(fill "$(text firmwareVersion)" 1.3)
$(fill "$(text hardwareVersion)" 2.0)
$(fill "$(text serialNumber)" 20261212)
$(fill "$(text databaseVersion)" "DB 2026-12-01")"

check open none open 0 "" "$open_out"
check test-wave none test-wave 0 "" "$open_out
$(text portOpened)
$(text testWaveRunning)
$(text testWaveOver)"
check update-db db update-db 0 "" "$(text databaseUpdated)"
check update-wave waves update-wave 0 "" "$(text wavesUpdated)"
# A dump of what the simulator holds, then the file's own round trip.
dumped="$(text dumpDoneCaption): $(fill "$(text dumpSaved)" "$(text dumpSavedFileName)")"
check dump db update-db,dump 0 "$dumped" "$(text dumpDone)"
matching=$(text matchingBlocks)
check verify-db db update-db,verify-db 0 "$dumped" "${matching%%"{}"*}"
check no-entry-reply none open 1 "$(text noUpdateMode)" "" --fault no-entry-reply
check checksum-error db update-db 1 "$(text checksumError)" "" --fault checksum-error
check truncated-dump db update-db,dump 1 \
  "$(text dumpProblemCaption): $(fill "$(text dumpIncomplete)" 2048 4097)" "" \
  --fault truncated-dump
check invalid-record db update-db 1 "$(text noValidDeviceInfo)" "" --fault invalid-record
check hang-up none test-wave 1 "$(text deviceGone)" "" --fault hang-up
check no-database-file none update-db 1 "$(text databaseNotFound)
$(fill "$folder_line" @FOLDER@)" ""
port=42 check missing-port none open 1 "$(fill "$(text cannotOpen)" COM42)
$(text noSuchPort)" ""

# Ctrl+C in the middle of the wave test (Wine turns SIGINT into the console's
# Ctrl+C event): the command stops at once, the exit token goes out, 130.
interrupt_case() {
  local dir="$scratch/ctrl-c"
  mkdir -p "$dir/work"
  start_sim "$dir" --wave-ms 5000
  ln -sfn "$(readlink "$dir/ports/COM2")" "$WINEPREFIX/dosdevices/com2"
  (cd "$dir/work" && exec wine "$windows_bin/kvupdate-cli.exe" --com 2 --trace test-wave \
    >raw-out 2>raw-err) &
  local program=$!
  for _ in $(seq 100); do
    grep -qF -- "$(text testWaveRunning)" "$dir/work/raw-out" 2>/dev/null && break
    sleep 0.05
  done
  kill -INT "$program"
  wait "$program"
  local status=$?
  stop_sim
  local err
  err=$(tr -d '\r' <"$dir/work/raw-err")
  local before=$failures
  [ "$status" = 130 ] || fail "ctrl-c: exit status $status, expected 130"
  grep -qxF -- "$(text stopped)" <<<"$err" || fail "ctrl-c: no stop message: $err"
  grep -qF -- "$(text testWaveOver)" "$dir/work/raw-out" && fail "ctrl-c: the wave test was reported done"
  # The trace's last bytes sent are the exit token.
  grep ' >> ' <<<"$err" | tail -1 | grep -q 'KV AP-Exit\.$' || fail "ctrl-c: no exit token sent last"
  [ $failures -eq $before ] && passed=$((passed + 1)) && echo "ok   ctrl-c"
}
interrupt_case

# Two names of one port are wrong usage, told before the port opens.
two_names_case() {
  local dir="$scratch/two-names"
  mkdir -p "$dir/work"
  start_sim "$dir"
  ln -sfn "$(readlink "$dir/ports/COM2")" "$WINEPREFIX/dosdevices/com2"
  (cd "$dir/work" && wine "$windows_bin/kvupdate-cli.exe" --com 2 --device '\\.\COM2' open \
    >raw-out 2>raw-err)
  local status=$?
  stop_sim
  local err
  err=$(tr -d '\r' <"$dir/work/raw-err")
  local before=$failures
  [ "$status" = 2 ] || fail "two-names: exit status $status, expected 2"
  [ "$err" = "kvupdate-cli: $(fill "$(text portsOneDevice)" COM2 '\\.\COM2')
Try 'kvupdate-cli --help'." ] || fail "two-names: standard error was '$err'"
  [ -s "$dir/work/raw-out" ] && fail "two-names: standard output was not empty"
  [ $failures -eq $before ] && passed=$((passed + 1)) && echo "ok   two-names"
}
two_names_case

# expect_alone NAME STATUS ERR_TEXT ARGS...: kvupdate-cli.exe with ARGS and no
# device; its exit status and standard error word for word.
expect_alone() {
  local name=$1 status=$2 err_text=$3
  shift 3
  local dir="$scratch/$name"
  mkdir -p "$dir"
  (cd "$dir" && wine "$windows_bin/kvupdate-cli.exe" "$@" >raw-out 2>raw-err)
  local got=$?
  local err
  err=$(tr -d '\r' <"$dir/raw-err")
  local before=$failures
  [ "$got" = "$status" ] || fail "$name: exit status $got, expected $status"
  [ "$err" = "$err_text" ] || fail "$name: standard error was '$err'"
  [ $failures -eq $before ] && passed=$((passed + 1)) && echo "ok   $name"
}

# A port named by --device is named as the user gave it, and the second line
# says why it did not open.
no_such_port=$(text noSuchPort)
not_a_port=$(text notSerialPort)
cannot_open=$(text cannotOpen)
expect_alone device-com77 1 "$(fill "$cannot_open" COM77)
$no_such_port" --device COM77 open
expect_alone device-full-com77 1 "$(fill "$cannot_open" '\\.\COM77')
$no_such_port" --device '\\.\COM77' open
expect_alone device-missing-path 1 "$(fill "$cannot_open" 'C:\nonexist')
$no_such_port" --device 'C:\nonexist' open
expect_alone device-folder 1 "$(fill "$cannot_open" 'C:\windows')
$not_a_port" --device 'C:\windows' open
expect_alone device-file 1 "$(fill "$cannot_open" 'C:\windows\win.ini')
$not_a_port" --device 'C:\windows\win.ini' open
expect_alone device-empty 2 "kvupdate-cli: --device: needs a value
Try 'kvupdate-cli --help'." --device '' open
# Windows numbers its ports up to 255, past the window's list.
expect_alone com150 1 "$(fill "$cannot_open" COM150)
$no_such_port" --com 150 open
expect_alone com256 2 "kvupdate-cli: --com: Value 256 not in range 1 to 255
Try 'kvupdate-cli --help'." --com 256 open

# ports names each COM port in Windows' own words. Wine lists its ports by
# their system names alone; ports registered in the prefix as Device Manager
# lists them on Windows (tests/wine/com_ports.reg.txt) come with their names
# and, for Bluetooth, their direction and paired device.
ports_case() {
  local dir="$scratch/ports" line
  mkdir -p "$dir"
  local before=$failures
  (cd "$dir" && wine "$windows_bin/kvupdate-cli.exe" ports >raw-out 2>raw-err)
  local status=$?
  [ "$status" = 0 ] || fail "ports: exit status $status"
  while IFS= read -r line; do
    [ "$line" = "$(text noPorts)" ] ||
      grep -qE '^COM[0-9]+  serial port, system name \\Device\\' <<<"$line" ||
      fail "ports without names: '$line'"
  done < <(tr -d '\r' <"$dir/raw-out")

  local registered="$WINEPREFIX/com_ports.reg" removed="$WINEPREFIX/com_ports_removed.reg"
  local fixture="$here/com_ports.reg.txt"
  { printf '\xff\xfe'; iconv -f UTF-8 -t UTF-16LE "$fixture"; } >"$registered"
  # The same keys, each deleted.
  { printf '\xff\xfe'; { head -1 "$fixture"; grep '^\[' "$fixture" | sed 's/^\[/[-/'; } |
    iconv -f UTF-8 -t UTF-16LE; } >"$removed"
  wine regedit /S "$(winepath -w "$registered" 2>/dev/null)"
  (cd "$dir" && wine "$windows_bin/kvupdate-cli.exe" ports >raw-named 2>>raw-err &&
    wine "$windows_bin/kvupdate-cli.exe" ports --json >raw-json 2>>raw-err)
  status=$?
  wine regedit /S "$(winepath -w "$removed" 2>/dev/null)"
  [ "$status" = 0 ] || fail "ports with names: exit status $status"
  [ -s "$dir/raw-err" ] && fail "ports: standard error was '$(cat "$dir/raw-err")'"
  tr -d '\r' <"$dir/raw-named" >"$dir/named"
  for line in \
    'COM5  Standard Serial over Bluetooth link (COM5), Bluetooth, Outgoing to 00:11:22:33:44:55' \
    'COM6  Serieller Standardanschluss über Bluetooth-Verbindung (COM6), Bluetooth, Incoming' \
    'COM7  USB Serial Port (COM7)'; do
    grep -qxF -- "$line" "$dir/named" || fail "ports lacks '$line': $(cat "$dir/named")"
  done
  grep -qE 'LPT|->|ports folder|stale' "$dir/named" && fail "ports: $(cat "$dir/named")"
  python3 - "$dir/raw-json" <<'PYTHON' || fail "ports --json: $(cat "$dir/raw-json")"
import json, sys
document = json.load(open(sys.argv[1], encoding="utf-8"))
ports = {port["com"]: port for port in document["ports"]}
assert "portsFolder" not in document
assert ports[5]["friendlyName"] == "Standard Serial over Bluetooth link (COM5)"
assert ports[5]["bluetoothAddress"] == "00:11:22:33:44:55" and ports[5]["outgoing"] is True
assert ports[6]["outgoing"] is False and "bluetoothAddress" not in ports[6]
assert ports[7]["friendlyName"] == "USB Serial Port (COM7)" and "outgoing" not in ports[7]
PYTHON
  [ $failures -eq $before ] && passed=$((passed + 1)) && echo "ok   ports"
}
ports_case

# The window program answers --help and --version on the output it was
# started with, as the Linux window does, refuses any other argument, and
# opens no window.
window_answer_case() {
  local dir="$scratch/window-answer" arg status
  mkdir -p "$dir"
  local before=$failures
  local version
  version=$("$linux_bin/kvupdate-cli" --version)
  for arg in --help --version; do
    (cd "$dir" && wine "$windows_bin/kvupdate.exe" "$arg" >raw-out 2>/dev/null)
    status=$?
    [ "$status" = 0 ] || fail "window $arg: exit status $status"
    tr -d '\r' <"$dir/raw-out" >"$dir/out"
    if [ -x "$linux_bin/kvupdate" ]; then
      "$linux_bin/kvupdate" "$arg" >"$dir/linux-out"
      cmp -s "$dir/out" "$dir/linux-out" || fail "window $arg differs from Linux: $(diff "$dir/linux-out" "$dir/out")"
    fi
  done
  # The last answer was the version: the window's name and the project's version.
  [ "$(cat "$dir/out")" = "${version/kvupdate-cli/kvupdate}" ] ||
    fail "window --version was '$(cat "$dir/out")'"
  # An argument the window does not take is wrong usage, on standard error.
  (cd "$dir" && wine "$windows_bin/kvupdate.exe" --bogus >raw-out 2>raw-err)
  status=$?
  [ "$status" = 2 ] || fail "window --bogus: exit status $status"
  [ -s "$dir/raw-out" ] && fail "window --bogus wrote to standard output: $(cat "$dir/raw-out")"
  tr -d '\r' <"$dir/raw-err" >"$dir/err"
  [ "$(cat "$dir/err")" = "kvupdate: '--bogus' is not an option
Try 'kvupdate --help'." ] || fail "window --bogus said '$(cat "$dir/err")'"
  [ $failures -eq $before ] && passed=$((passed + 1)) && echo "ok   window-answer"
}
window_answer_case

# Windows has no signals a user sends: the help names the console's keys and
# window, with the exit status each gives, and no POSIX signal.
help_case() {
  local dir="$scratch/help" before=$failures
  mkdir -p "$dir"
  (cd "$dir" && wine "$windows_bin/kvupdate-cli.exe" --help >raw-out 2>/dev/null) ||
    fail "help: exit status $?"
  tr -d '\r' <"$dir/raw-out" >"$dir/out"
  grep -q "Ctrl+C, Ctrl+Break or closing the console window stops" "$dir/out" ||
    fail "help names not the console's keys"
  grep -q "149 for Ctrl+Break" "$dir/out" || fail "help gives not Ctrl+Break's status"
  grep -q "143 for$" "$dir/out" && grep -q "^logging off or shutting down" "$dir/out" ||
    fail "help gives not the status of a log-off"
  grep -q "SIGQUIT" "$dir/out" && fail "help names a POSIX signal"
  [ $failures -eq $before ] && passed=$((passed + 1)) && echo "ok   help"
}
help_case

[ -e "$scratch/unknown-texts" ] && fail "texts kvupdate-texts does not know: $(cat "$scratch/unknown-texts")"
echo "$passed passed, $failures failed"
[ $failures -eq 0 ]
