#!/usr/bin/env bash
# Installs the Debian package on a fresh Debian 12 system, made by debootstrap in a
# folder, as a user would (apt-get install ./quorvel_*.deb), and checks that it pulls
# in only what the program needs at run time, that the program starts as its desktop
# entry says and shows a window, that `man quorvel-convert` works, and that
# `apt-get remove quorvel` leaves none of its files behind.
# Needs root and debootstrap; the first run downloads Debian 12 (some minutes), later
# runs start from a copy of that system.
# Usage: tests/package/install-check.sh [quorvel_<version>_<arch>.deb]
#   (default: the package that ./package.sh made)
#   QUORVEL_CHROOT_DIR  where the Debian 12 system is kept (default /var/tmp/quorvel-bookworm)
#   QUORVEL_MIRROR      the Debian mirror (default http://deb.debian.org/debian)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
deb=${1:-$(ls "$here"/../../build/package/quorvel_*.deb 2>/dev/null | tail -n 1 || true)}
[[ -n $deb && -f $deb ]] || { echo "no package: run ./package.sh first, or name it" >&2; exit 2; }
deb=$(realpath "$deb")
[[ $(id -u) -eq 0 ]] || { echo "install-check: must run as root (chroot)" >&2; exit 2; }
command -v debootstrap >/dev/null || { echo "install-check: needs debootstrap" >&2; exit 2; }

dir=${QUORVEL_CHROOT_DIR:-/var/tmp/quorvel-bookworm}
mirror=${QUORVEL_MIRROR:-http://deb.debian.org/debian}
base=$dir/base
root=$dir/run
fail() { echo "FAIL: $*" >&2; exit 1; }
step() { echo "== $*"; }

# The fresh system, made once: Debian 12 with its updates, and the manual pages' tools
# that a desktop installation has.
if [[ ! -f $base/.complete ]]; then
  step "debootstrap bookworm into $base"
  rm -rf "$base"
  debootstrap bookworm "$base" "$mirror"
  cat >"$base/etc/apt/sources.list" <<EOF
deb $mirror bookworm main
deb $mirror bookworm-updates main
deb http://security.debian.org/debian-security bookworm-security main
EOF
  cp /etc/resolv.conf "$base/etc/resolv.conf"
  chroot "$base" apt-get update -qq
  chroot "$base" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq man-db
  chroot "$base" apt-get clean
  touch "$base/.complete"
fi

# Each run works on a copy, so that the next one starts from the fresh system again.
cleanup() {
  for mount in dev/pts proc; do
    if mountpoint -q "$root/$mount"; then umount "$root/$mount"; fi
  done
  # Never remove the copy while something is still mounted in it.
  if ! grep -q " $root/" /proc/mounts; then rm -rf "$root"; fi
}
trap cleanup EXIT
cleanup
cp -a "$base" "$root"
mount -t proc proc "$root/proc"
# apt logs through a terminal of its own; without one it only complains.
mount -t devpts -o newinstance,ptmxmode=0666 devpts "$root/dev/pts" 2>/dev/null || true
cp /etc/resolv.conf "$root/etc/resolv.conf"
cp "$deb" "$root/tmp/"
pkg=/tmp/$(basename "$deb")
in_root() { chroot "$root" env DEBIAN_FRONTEND=noninteractive LC_ALL=C.UTF-8 "$@"; }
in_root apt-get update -qq

# What the package pulls in: without Recommends (what it needs), and as apt installs it
# by default. Nothing of a compiler, a build system or the tests may be among them.
installed() { in_root dpkg-query -W -f '${Package}\n' | sort; }
build_tools='(-dev|-dev-tools)$|^(gcc|g\+\+|cpp|clang|clang-format|cmake|ninja-build|make|binutils|libgtest|googletest|libbenchmark|xvfb|lintian|dpkg-dev|appstream|desktop-file-utils)($|-)'
step "what apt-get install needs, without Recommends"
needed=$(in_root apt-get install -s --no-install-recommends "$pkg" | awk '/^Inst /{print $2}' | sort)
echo "$needed" | grep -v '^quorvel$' | tr '\n' ' '
echo
echo "($(echo "$needed" | grep -vc '^quorvel$') packages)"
before=$(installed)
step "apt-get install $pkg"
in_root apt-get install -y "$pkg" | grep -E '^(Need to get|After this operation)' || true
after=$(installed)
added=$(comm -13 <(echo "$before") <(echo "$after"))
echo "installed $(echo "$added" | grep -vc '^quorvel$') packages besides quorvel; beyond the" \
  "ones needed, through Recommends:"
comm -13 <(echo "$needed") <(echo "$added") | tr '\n' ' '
echo
if bad=$(echo "$added" | grep -E "$build_tools"); then
  fail "installing quorvel pulled in build or test packages: $(echo "$bad" | tr '\n' ' ')"
fi
in_root dpkg-query -W -f '${Status}\n' quorvel | grep -qx 'install ok installed' ||
  fail "quorvel is not installed"

# The desktop menu's view of it: the entry's program on the PATH, its icon in the
# hicolor theme at every size.
step "desktop entry, icon, manual pages"
entry=$(in_root sh -c 'ls /usr/share/applications/*.desktop | xargs grep -l "^Exec=quorvel"') ||
  fail "no desktop entry starts quorvel"
exec_line=$(in_root sed -n 's/^Exec=//p' "$entry")
icon=$(in_root sed -n 's/^Icon=//p' "$entry")
in_root sh -c "command -v ${exec_line%% *}" >/dev/null || fail "Exec=$exec_line is not on the PATH"
for size in 16x16 32x32 48x48 64x64 128x128 256x256; do
  [[ -f $root/usr/share/icons/hicolor/$size/apps/$icon.png ]] || fail "no $size icon $icon"
done
[[ -f $root/usr/share/icons/hicolor/scalable/apps/$icon.svg ]] || fail "no scalable icon $icon"
for page in quorvel-convert quorvel; do
  shown=$(in_root man -P cat "$page" 2>/dev/null) || fail "man $page failed"
  grep -q "^NAME" <<<"$shown" || fail "man $page shows no page"
done
in_root quorvel-convert --version | sed -n 1p

# Started as the menu starts it, on an X display (Xvfb, installed now: it is the test's
# screen, not the package's), the program must still run after a few seconds, with its
# window mapped.
step "start $exec_line on an X display"
in_root apt-get install -y -qq --no-install-recommends xvfb xauth x11-utils >/dev/null
in_root xvfb-run -a sh -c "$exec_line & pid=\$!; sleep 5
  kill -0 \$pid || { echo 'the program ended'; exit 1; }
  xwininfo -root -tree | grep '\"Quorvel\"' || { echo 'no window named Quorvel'; exit 1; }
  kill \$pid" || fail "$exec_line did not start"

# Removing it leaves none of its files, nor its documentation folder.
step "apt-get remove quorvel"
files=$(in_root dpkg-query -L quorvel)
in_root apt-get remove -y -qq quorvel >/dev/null
left=()
while read -r path; do
  [[ -z $path ]] && continue
  if [[ -d $root$path && ! -L $root$path ]]; then
    # A folder of its own must be gone; shared ones (/usr/bin...) stay.
    [[ $path == */quorvel || $path == */quorvel/* ]] && left+=("$path")
  elif [[ -e $root$path || -L $root$path ]]; then
    left+=("$path")
  fi
done <<<"$files"
((${#left[@]} == 0)) || fail "left after remove: ${left[*]}"
status=$(in_root dpkg-query -W -f '${Status}' quorvel 2>/dev/null || true)
[[ -z $status || $status == "unknown ok not-installed" ]] ||
  fail "dpkg still knows quorvel after remove: $status"
echo "removed: none of its $(echo "$files" | wc -l) paths left, dpkg status '${status:-none}'"
echo "PASS"
