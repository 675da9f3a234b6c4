#!/usr/bin/env bash
# Makes the Wine prefix the tests share ($WINEPREFIX), once, with no display:
# a first start of Wine sets the prefix up, which no two tests may do at once.
# With --plain it stays as an English Windows is: no stand-in for the dialog's
# face, so the window must do without it. --dpi N sets the screen's pixels
# per inch (Windows' display scale: 144 is 150 %).
#
# Usage: make_prefix.sh [--plain] [--dpi N]
set -euo pipefail
: "${WINEPREFIX:?}"
command -v wine >/dev/null || { echo "wine is not installed (scripts/setup-debian.sh)" >&2; exit 1; }
# Wine names the Linux files in the locale's character set: one missing from
# the machine would leave it ASCII, and Windows in English.
[ "$(locale charmap 2>/dev/null)" = UTF-8 ] ||
  { echo "the locale ${LC_ALL:-${LANG:-}} is not made on this machine (scripts/setup-debian.sh)" >&2; exit 1; }
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  wine wineboot --init
  wineserver --wait
fi
[ -f "$WINEPREFIX/system.reg" ] || { echo "Wine could not make its prefix in $WINEPREFIX" >&2; exit 1; }
plain=
while [ $# -gt 0 ]; do
  case $1 in
    --plain) plain=1 ;;
    --dpi)
      wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$2" /f >/dev/null
      wineserver --wait
      shift
      ;;
  esac
  shift
done
[ -n "$plain" ] && exit 0
# The dialog font's stand-ins (regedit reads UTF-16), as a Traditional Chinese
# Windows has the face.
fonts="$WINEPREFIX/fonts.reg"
{ printf '\xff\xfe'; iconv -f UTF-8 -t UTF-16LE "$(dirname "$0")/fonts.reg.txt"; } >"$fonts"
wine regedit /S "$(winepath -w "$fonts" 2>/dev/null || echo "Z:${fonts//\//\\}")"
wineserver --wait
