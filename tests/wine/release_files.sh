#!/usr/bin/env bash
# The release files of scripts/package-windows.sh as Windows shows them,
# read from their resources without running them: each program carries the
# icon, a manifest that takes long paths, and a version record in no language
# of its own (so Explorer shows it on every Windows) with the maker and the
# copyright; the window is system DPI-aware and so is the installer; the programs carry no debug sections
# and no symbols; and the SHA-256 list beside the zip and the installer
# matches them.
#
# Usage: release_files.sh PACKAGE_DIR VERSION
set -uo pipefail
package=$(realpath "$1")
version=$2
tools=x86_64-w64-mingw32

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failures=0 passed=0 failed=0
fail() {
  echo "FAIL $*" >&2
  failures=$((failures + 1))
}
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

zip=$package/kvupdate-$version-win64.zip
setup=$package/kvupdate-$version-setup.exe
sums=$package/kvupdate-$version-SHA256SUMS.txt
for file in "$zip" "$setup"; do
  [ -f "$file" ] || { echo "FAIL no $file (scripts/package-windows.sh)" >&2; exit 1; }
done
unzip -q "$zip" -d "$work"
programs=("$work/kvupdate-$version-win64/kvupdate.exe" "$work/kvupdate-$version-win64/kvupdate-cli.exe")

# The resources of a file, as a resource script.
resources() { "$tools-windres" -i "$1" -O rc 2>/dev/null; }

for program in "${programs[@]}"; do
  name=$(basename "$program")
  rc=$(resources "$program")
  grep -q '^128 14 /\* RT_GROUP_ICON \*/' <<<"$rc" || fail "$name: no icon 128"
  grep -q '^1 24 /\* RT_MANIFEST \*/' <<<"$rc" || fail "$name: no manifest"
  grep -q 'longPathAware.*true' <<<"$rc" || fail "$name: its manifest does not take long paths"
  # The window's font and layout are made once, for the system's DPI: it is
  # system DPI-aware, so that on a monitor of another scale Windows scales it
  # whole and never sends WM_DPICHANGED. Windows reads dpiAware "true" with no
  # dpiAwareness so; Wine reports the program per-monitor aware with this
  # manifest and with a per-monitor one alike, so this stands for Windows'
  # reading of the manifest.
  if [ "$name" = kvupdate.exe ]; then
    grep -q 'dpiAware .*>true</dpiAware>' <<<"$rc" && ! grep -q 'dpiAwareness' <<<"$rc" ||
      fail "$name: not system DPI-aware"
  fi
  grep -q 'BLOCK "000004b0"' <<<"$rc" || fail "$name: the version record's texts are not language neutral"
  grep -q 'VALUE "Translation", 0x0, 1200' <<<"$rc" ||
    fail "$name: the version record names a language: $(grep Translation <<<"$rc")"
  for key in CompanyName LegalCopyright FileDescription; do
    grep -q "VALUE \"$key\", \"[^\"]" <<<"$rc" || fail "$name: no $key"
  done
  grep -q "VALUE \"FileVersion\", \"$version\"" <<<"$rc" || fail "$name: not version $version"
  grep -q "VALUE \"OriginalFilename\", \"$name\"" <<<"$rc" || fail "$name: not named $name"
done
check "both programs carry the icon, a long-path manifest and a neutral version record with maker and copyright"

for program in "${programs[@]}" "$setup"; do
  name=$(basename "$program")
  debug=$("$tools-objdump" -h "$program" | awk '$2 ~ /^\.debug/ {print $2}')
  [ -z "$debug" ] || fail "$name: debug sections $(echo $debug)"
  symbols=$("$tools-nm" "$program" 2>/dev/null | wc -l)
  [ "$symbols" -eq 0 ] || fail "$name: $symbols symbols"
done
check "the release files carry no debug sections and no symbols"

# The installer's manifest, in its resources as they stand (a resource
# script would show it as numbers).
grep -a -q '<dpiAware[^>]*>true</dpiAware>' "$setup" || fail "the installer is not DPI-aware"
rc=$(resources "$setup")
grep -q 'VALUE "CompanyName", "[^"]' <<<"$rc" || fail "the installer names no maker"
check "the installer is DPI-aware and names its maker"

if [ -f "$sums" ]; then
  listed=$(awk '{print $2}' "$sums" | sort | tr '\n' ' ')
  [ "$listed" = "$(basename "$setup") $(basename "$zip") " ] || fail "the SHA-256 list holds $listed"
  (cd "$package" && sha256sum --quiet -c "$sums") || fail "the SHA-256 list does not match"
else
  fail "no SHA-256 list $(basename "$sums") beside the zip and the installer"
fi
check "the SHA-256 list beside the zip and the installer matches them"

echo "$passed passed, $failed failed"
[ $failures -eq 0 ]
