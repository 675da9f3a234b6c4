#!/usr/bin/env bash
# Installs the Debian package into a fresh minimal Debian 12 root, as a user
# would on a clean machine, and checks that it works there: apt finds every
# dependency, kvupdate-cli answers --version and ports, the window's program
# loads its libraries, the desktop entry and icons are in place. Builds the
# package first when build/ has none. Everything it downloads stays in
# build-root/ of this clone, which is removed afterwards. Needs root.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
root=$repo/build-root
log=$repo/build/check-package.log
suite=bookworm
started=$(date +%s)

fail() {
  echo "check-package: $*" >&2
  exit 1
}

# The Debian mirror this machine's apt uses for $suite, from the sources in
# either format.
debian_mirror() {
  local file
  for file in /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] || continue
    awk -v suite="$suite" '
      /^[[:space:]]*$/ { if (uri && has) { print uri; exit } uri = ""; has = 0; next }
      $1 == "URIs:" { uri = $2 }
      $1 == "Suites:" { for (i = 2; i <= NF; i++) if ($i == suite) has = 1 }
      END { if (uri && has) print uri }' "$file"
  done
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$file" ] || continue
    sed -E 's/\[[^]]*\]//' "$file" | awk -v suite="$suite" '$1 == "deb" && $3 == suite { print $2 }'
  done
}

[ "$(id -u)" -eq 0 ] || fail "needs root: debootstrap and chroot can not work otherwise"
command -v debootstrap >/dev/null || scripts/setup-debian.sh
command -v debootstrap >/dev/null || fail "debootstrap is not installed and could not be"
mirror=$(debian_mirror | head -n 1)
[ -n "$mirror" ] || fail "no Debian $suite mirror in /etc/apt/sources.list(.d); can not debootstrap"

deb=$(ls build/kvupdate_*_amd64.deb 2>/dev/null | head -n 1 || true)
if [ -z "$deb" ]; then
  scripts/package.sh >/dev/null
  deb=$(ls build/kvupdate_*_amd64.deb | head -n 1)
fi

cleanup() {
  local mount
  for mount in "$root/proc"; do
    if mountpoint -q "$mount" 2>/dev/null; then umount "$mount" || umount -l "$mount"; fi
  done
  # Never remove a tree something is still mounted in.
  if ! grep -q " $root/" /proc/mounts; then rm -rf "$root"; fi
}
trap cleanup EXIT
cleanup

mkdir -p build
echo "check-package: making a minimal Debian $suite root from $mirror"
debootstrap --variant=minbase "$suite" "$root" "$mirror" >"$log" 2>&1 ||
  fail "debootstrap failed (see $log): $(tail -n 3 "$log" | tr '\n' ' ')"
bootstrapped=$(date +%s)
mount -t proc proc "$root/proc" || fail "can not mount /proc in the new root"

in_root() {
  chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
    DEBIAN_FRONTEND=noninteractive "$@"
}
cp "$deb" "$root/tmp/"
echo "check-package: installing $(basename "$deb")"
{
  in_root apt-get update -q
  in_root apt-get install -y -q --no-install-recommends "/tmp/$(basename "$deb")"
} >>"$log" 2>&1 || fail "apt-get could not install the package (see $log): $(tail -n 3 "$log" | tr '\n' ' ')"
installed=$(date +%s)

in_root kvupdate-cli --version || fail "kvupdate-cli --version failed"
in_root kvupdate-devicesim --version || fail "kvupdate-devicesim --version failed"
# Loads the Qt libraries; answers before it needs a display.
in_root kvupdate --version || fail "kvupdate --version failed"
in_root kvupdate-cli ports || fail "kvupdate-cli ports failed"
for file in /usr/share/applications/kvupdate.desktop /usr/share/icons/hicolor/32x32/apps/kvupdate.png \
  /usr/share/man/man1/kvupdate-cli.1.gz /usr/share/man/man1/kvupdate.1.gz \
  /usr/share/man/man1/kvupdate-devicesim.1.gz; do
  [ -f "$root$file" ] || fail "$file is not installed"
done
grep -q '^Exec=kvupdate$' "$root/usr/share/applications/kvupdate.desktop" ||
  fail "the desktop entry does not start kvupdate"

finished=$(date +%s)
echo "check-package: the package installs and runs in a clean Debian $suite root" \
  "(debootstrap $((bootstrapped - started)) s, install $((installed - bootstrapped)) s," \
  "total $((finished - started)) s)"
