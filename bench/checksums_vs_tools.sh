#!/usr/bin/env bash
# The checksums against the standard tools on the same random bytes, in the same run:
# quorvel-convert --checksum (the file mapped) and bench_checksum_view (the bytes read
# as the Checksums window reads a view that holds them) beside sha256sum, rhash --crc32
# and the others. Each command's values are checked against the tool's first; each
# figure is the best of several runs taken by turns, and the ratios are the tool's CPU
# and wall times over Quorvel's (above 1: Quorvel is faster). With one checksum the CPU
# ratio is the one to read, on a busy machine wall times wander; every checksum at
# once runs on threads, and its wall time is the one to read, beside all six tools
# run one after the other.
#
# Usage: bench/checksums_vs_tools.sh [build dir] [MiB]   (build/release and 256 by default)
#        RUNS=n sets the runs per figure (5).
set -euo pipefail
cd "$(dirname "$0")/.."
turns=$PWD/bench/turns.py # runs commands by turns
build=${1:-build/release}
mib=${2:-256}
runs=${RUNS:-5}
q=$build/cli/quorvel-convert
view=$build/bench/bench_checksum_view
for program in "$q" "$view"; do
    [[ -x $program ]] || { echo "no $program: build the release preset first" >&2; exit 2; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
head -c $((mib << 20)) /dev/urandom >"$work/bytes"

# Two commands by turns: "cpu wall cpu wall", their best times in nanoseconds
# (bench/turns.py; bench_checksum_view tells the time of its reading and summing,
# without the loading of the file, which a view holds already).
pair() { "$turns" "$runs" "$@"; }

lower() { tr '[:upper:]' '[:lower:]'; }
# The value Quorvel's command gives, and the tool's, must agree.
check() { # name, tool command...
    local name=$1
    shift
    local ours theirs
    ours=$("$q" --checksum "$name" "$work/bytes" | sed 's/.*: //' | lower)
    theirs=$("$@" "$work/bytes" | sed 's/ .*//' | lower)
    [[ $ours == "$theirs" ]] || { echo "$name: $ours, but $* gives $theirs" >&2; exit 1; }
    ours=$("$view" "$work/bytes" "$name" 2>/dev/null | sed 's/.*: //' | lower)
    [[ $ours == "$theirs" ]] || { echo "$name (view): $ours, but $* gives $theirs" >&2; exit 1; }
}

echo "$mib MiB of random bytes, $(nproc) cores, best of $runs runs"
printf '%-34s %7s %7s   %-24s %7s %7s %6s %6s\n' "Quorvel" "cpu s" "wall s" "tool" "cpu s" \
    "wall s" "cpu" "wall"
row() { # label, tool label, then "cpu wall cpu wall"; the ratios are tool over Quorvel
    awk -v a="$1" -v b="$2" -v t="$3" 'BEGIN {
        split(t, x, " ")
        printf "%-34s %7.3f %7.3f   %-24s %7.3f %7.3f %6.2f %6.2f\n", a, x[1] / 1e9,
            x[2] / 1e9, b, x[3] / 1e9, x[4] / 1e9, x[3] / x[1], x[4] / x[2] }'
}

while read -r name tool; do
    # shellcheck disable=SC2086 # the tool's words
    check "$name" $tool
    # shellcheck disable=SC2086
    row "convert --checksum $name" "$tool" \
        "$(pair "$q" --checksum "$name" "$work/bytes" --and $tool "$work/bytes")"
    # shellcheck disable=SC2086
    row "view's reading, $name" "$tool" \
        "$(pair "$view" "$work/bytes" "$name" --and $tool "$work/bytes")"
done <<'TOOLS'
SHA-256 sha256sum
CRC-32/ISO-HDLC rhash --simple --crc32
CRC-32C rhash --simple --crc32c
MD5 md5sum
SHA-1 sha1sum
SHA-512 sha512sum
TOOLS

names=CRC-8/SMBUS,CRC-16/CCITT-FALSE,CRC-16/XMODEM,CRC-16/MODBUS,CRC-16/KERMIT,CRC-32/ISO-HDLC
names=$names,CRC-32C,Adler-32,MD5,SHA-1,SHA-256,SHA-512
tools="sha256sum '$work/bytes'; md5sum '$work/bytes'; sha1sum '$work/bytes'"
tools="$tools; sha512sum '$work/bytes'; rhash --simple --crc32 --crc32c '$work/bytes'"
row "convert --checksum, all 12" "the 6 tools in turn" \
    "$(pair "$q" --checksum "$names" "$work/bytes" --and sh -c "$tools")"
row "view's reading, all 12" "the 6 tools in turn" \
    "$(pair "$view" "$work/bytes" "$names" --and sh -c "$tools")"
