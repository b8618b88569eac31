#!/usr/bin/env bash
# Builds the Debian package from a build tree and checks it as Debian and a desktop
# would: its files and their modes, its control fields, the desktop files and
# documents once unpacked, and lintian.
# Usage: tests/package/check-deb.sh BUILD_DIR WORK_DIR VERSION
set -euo pipefail
build=$1 work=$2 version=$3
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
id=io.github.quorvel.Quorvel
fail() { echo "FAIL: $*" >&2; exit 1; }
# (With pipefail, no pipe here ends in a reader that stops early, such as head or
# grep -q: the writer's SIGPIPE would fail the script at random.)

rm -rf "$work"
mkdir -p "$work"
if ! cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  fail "cpack failed"
fi
deb=$work/quorvel_${version}_$(dpkg --print-architecture).deb
[[ -f $deb ]] || fail "no $deb; made: $(ls "$work")"

# Exactly these files, owned by root; the programs executable, the rest read-only,
# every folder 755.
expected="./usr/bin/quorvel
./usr/bin/quorvel-convert
./usr/share/applications/$id.desktop
./usr/share/doc/quorvel/changelog.gz
./usr/share/doc/quorvel/copyright
./usr/share/icons/hicolor/128x128/apps/$id.png
./usr/share/icons/hicolor/16x16/apps/$id.png
./usr/share/icons/hicolor/256x256/apps/$id.png
./usr/share/icons/hicolor/32x32/apps/$id.png
./usr/share/icons/hicolor/48x48/apps/$id.png
./usr/share/icons/hicolor/64x64/apps/$id.png
./usr/share/icons/hicolor/scalable/apps/$id.svg
./usr/share/man/man1/quorvel-convert.1.gz
./usr/share/man/man1/quorvel.1.gz
./usr/share/metainfo/$id.metainfo.xml"
listing=$(dpkg-deb -c "$deb")
files=$(awk '$1 !~ /^d/ {print $6}' <<<"$listing" | sort)
[[ $files == "$expected" ]] ||
  fail "files differ from the expected ones (< expected, > packaged):
$(diff <(echo "$expected") <(echo "$files") || true)"
while read -r mode owner _ _ _ path _; do
  case $mode:$path in
  d*) want=drwxr-xr-x ;;
  *:./usr/bin/*) want=-rwxr-xr-x ;;
  *) want=-rw-r--r-- ;;
  esac
  [[ $mode == "$want" && $owner == root/root ]] || fail "$path is $mode $owner, not $want root/root"
done <<<"$listing"

# Control fields. The dependencies are the ones dpkg-shlibdeps found for the linked
# libraries (each with the version it asks for), and the Qt platform plugins, which no
# library names: nothing of a compiler or of the tests.
field() { dpkg-deb -f "$deb" "$1"; }
for check in "Package=quorvel" "Version=$version" "Architecture=$(dpkg --print-architecture)" \
  "Section=utils" "Priority=optional" "Recommends=fonts-liberation2"; do
  [[ $(field "${check%%=*}") == "${check#*=}" ]] ||
    fail "${check%%=*} is '$(field "${check%%=*}")', not '${check#*=}'"
done
[[ $(field Installed-Size) =~ ^[0-9]+$ ]] || fail "no Installed-Size"
depends=$(field Depends)
names=$(tr ',' '\n' <<<"$depends" | sed 's/^ *//; s/ .*//' | sort | tr '\n' ' ')
[[ $names == "libc6 libgcc-s1 libgmp10 libqt6core6 libqt6gui6 libqt6widgets6 libstdc++6 qt6-qpa-plugins zlib1g " ]] ||
  fail "Depends names '$names' (the whole field: $depends)"
for lib in libc6 libgmp10 libqt6core6 libqt6gui6 libqt6widgets6 libstdc++6 zlib1g; do
  [[ ", $depends" == *", $lib (>= "* ]] ||
    fail "Depends: $lib without a version: $depends"
done
# One address and one summary everywhere: the About window's, the metainfo's.
address=$(sed -n 's/.*kContactEmailAddress\[\] = "\(.*\)";/\1/p' "$source_dir/about/AboutUnit.h")
[[ -n $address && $(field Maintainer) == *"<$address>" ]] ||
  fail "Maintainer '$(field Maintainer)' is not at the About window's address '$address'"
summary=$(sed -n 's:.*<summary>\(.*\)</summary>.*:\1:p' "$source_dir/resources/$id.metainfo.xml.in")
synopsis=$(field Description | sed -n 1p)
[[ ${synopsis,,} == "${summary,,}" ]] || fail "Description '$synopsis' is not the summary '$summary'"

# Unpacked, the desktop entry and the metainfo pass their validators, alone and as the
# tree a software centre reads, and the icons have the size their folder names.
root=$work/root
dpkg-deb -x "$deb" "$root"
# (Its hints are advice, as in the desktop_file_valid test.)
report=$(desktop-file-validate "$root/usr/share/applications/$id.desktop" 2>&1) &&
  ! grep -qE 'error:|warning:' <<<"$report" || fail "desktop-file-validate: $report"
appstreamcli validate --no-net "$root/usr/share/metainfo/$id.metainfo.xml" >"$work/as.log" 2>&1 ||
  fail "appstreamcli validate: $(cat "$work/as.log")"
appstreamcli validate-tree --no-net "$root/usr" >"$work/as.log" 2>&1 ||
  fail "appstreamcli validate-tree: $(cat "$work/as.log")"
for size in 16 32 48 64 128 256; do
  png=$root/usr/share/icons/hicolor/${size}x$size/apps/$id.png
  kind=$(file -b "$png")
  [[ $kind == "PNG image data, $size x $size,"* ]] || fail "$png: $kind"
done

# The documents: the copyright's license text is LICENSE's, word for word; the
# changelog and both manual pages are of this version.
license=$(sed -n '/^Permission is hereby granted/,$p' "$source_dir/LICENSE")
packaged=$(sed -n '/^License: Expat$/,$p' "$root/usr/share/doc/quorvel/copyright" | tail -n +2 |
  sed 's/^ //; s/^\.$//')
[[ $packaged == "$license" ]] || fail "the copyright's license differs from LICENSE:
$(diff <(echo "$license") <(echo "$packaged") || true)"
grep -qx "Copyright: $(sed -n 's/^Copyright (c) //p' "$source_dir/LICENSE")" \
  "$root/usr/share/doc/quorvel/copyright" || fail "copyright: holder is not LICENSE's"
zcat "$root/usr/share/doc/quorvel/changelog.gz" >"$work/changelog"
[[ $(dpkg-parsechangelog -l "$work/changelog" -S Version) == "$version" ]] ||
  fail "changelog's newest entry is not $version"
for page in quorvel quorvel-convert; do
  title=$(zcat "$root/usr/share/man/man1/$page.1.gz" | sed -n 1p)
  [[ $title == *"\"Quorvel $version\""* ]] || fail "$page.1 names another version: $title"
done

# The stripped command still runs.
told=$("$root/usr/bin/quorvel-convert" --version 2>&1) || fail "quorvel-convert --version: $told"
[[ $(sed -n 1p <<<"$told") == "quorvel-convert (Quorvel) $version" ]] ||
  fail "unpacked quorvel-convert --version: $told"

# lintian: neither errors nor warnings. (It warns when run as root; that is not about
# the package.)
if ! lintian --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1; then
  cat "$work/lintian.log"
  fail "lintian"
fi
grep -v 'running with root privileges' "$work/lintian.log" || true
echo "$deb: files, fields, desktop files, documents and lintian all right"
