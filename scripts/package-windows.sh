#!/usr/bin/env bash
# Makes the Windows release files from build-windows/ (built first when it
# holds no programs yet): kvupdate-<version>-win64.zip with both programs and
# a README for Windows users, the installer kvupdate-<version>-setup.exe and
# kvupdate-<version>-SHA256SUMS.txt listing both, in build-windows/package/.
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
# What is shipped: the programs without their debug sections and symbols
# (less than half their size); the symbols stay in symbols/, beside the package,
# for a debugger, and are not shipped.
release=$out/release
mkdir -p "$release" "$out/symbols" "$out/$name"
for program in kvupdate kvupdate-cli; do
  x86_64-w64-mingw32-objcopy --only-keep-debug "$bin/$program.exe" "$out/symbols/$program.debug"
  x86_64-w64-mingw32-strip --strip-all -o "$release/$program.exe" "$bin/$program.exe"
  x86_64-w64-mingw32-objcopy --add-gnu-debuglink="$out/symbols/$program.debug" "$release/$program.exe"
done
# Windows users read it in Notepad: CR LF line ends.
sed "s/@VERSION@/$version/g; s/\$/\r/" packaging/windows/README-Windows.txt >"$release/README-Windows.txt"
cp "$release/kvupdate.exe" "$release/kvupdate-cli.exe" "$out/$name/"
cp "$release/README-Windows.txt" "$out/$name/README.txt"
(cd "$out" && zip -q -r -X "$name.zip" "$name")
rm -rf "${out:?}/$name"

makensis -V2 -DVERSION="$version" -DPUBLISHER="$publisher" -DCOPYRIGHT="$copyright" \
  -DBIN="$PWD/$release" -DRES="$PWD/res" -DOUTFILE="$PWD/$out/kvupdate-$version-setup.exe" \
  packaging/windows/kvupdate.nsi
rm -rf "${release:?}"
# The programs are not signed: the list lets a user check a download.
(cd "$out" && sha256sum "$name.zip" "kvupdate-$version-setup.exe" >"kvupdate-$version-SHA256SUMS.txt")
ls -l "$out"
