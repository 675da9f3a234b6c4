#!/usr/bin/env bash
# Makes the Windows release files from build-windows/ (built first when it
# holds no programs yet): kvupdate-<version>-win64.zip with both programs and
# a README for Windows users, and the installer kvupdate-<version>-setup.exe,
# both in build-windows/package/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-debian.sh
bin=build-windows/bin
[ -f "$bin/kvupdate.exe" ] && [ -f "$bin/kvupdate-cli.exe" ] || scripts/build-windows.sh
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build-windows/CMakeCache.txt)
[ -n "$version" ] || { echo "no project version in build-windows/CMakeCache.txt" >&2; exit 1; }
cached() { sed -n "s/^$1:INTERNAL=//p" build-windows/CMakeCache.txt; }
publisher=$(cached KVUPDATE_PUBLISHER)
copyright=$(cached KVUPDATE_COPYRIGHT)
[ -n "$publisher" ] && [ -n "$copyright" ] ||
  { echo "no publisher in build-windows/CMakeCache.txt" >&2; exit 1; }

out=build-windows/package
name=kvupdate-$version-win64
rm -rf "$out"
mkdir -p "$out/$name"
# Windows users read it in Notepad: CR LF line ends.
sed "s/@VERSION@/$version/; s/\$/\r/" packaging/windows/README-Windows.txt >"$bin/README-Windows.txt"
cp "$bin/kvupdate.exe" "$bin/kvupdate-cli.exe" "$out/$name/"
cp "$bin/README-Windows.txt" "$out/$name/README.txt"
(cd "$out" && zip -q -r -X "$name.zip" "$name")
rm -rf "${out:?}/$name"

makensis -V2 -DVERSION="$version" -DPUBLISHER="$publisher" -DCOPYRIGHT="$copyright" \
  -DBIN="$PWD/$bin" -DRES="$PWD/res" -DOUTFILE="$PWD/$out/kvupdate-$version-setup.exe" \
  packaging/windows/kvupdate.nsi
ls -l "$out"
