#!/usr/bin/env bash
# quorvel-convert against the standard tools on their own ground, and its number-text
# conversions against cat of as many bytes as they write (a memcpy-like baseline).
# The same random bytes serve every case; each figure is the best of several runs,
# output to /dev/null, and each ratio is quorvel-convert's CPU time over the
# baseline's (wall times are printed too; on a busy machine they wander).
#
# Usage: bench/cli_vs_tools.sh [build dir] [MiB]   (build/release and 64 by default)
#        RUNS=n sets the runs per figure (5).
set -euo pipefail
cd "$(dirname "$0")/.."
turns=$PWD/bench/turns.py # runs commands by turns
build=${1:-build/release}
mib=${2:-64}
runs=${RUNS:-5}
q=$build/cli/quorvel-convert
[[ -x $q ]] || { echo "no $q: build the release preset first" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
head -c $((mib << 20)) /dev/urandom >"$work/bytes"
for base in hex dec bin; do
    "$q" --from bytes --to "$base" "$work/bytes" >"$work/$base"
done
xxd -p "$work/bytes" >"$work/xxd"

# Two commands by turns: "cpu wall cpu wall", their best CPU time (user and system)
# and wall time in nanoseconds (bench/turns.py).
pair() { "$turns" "$runs" "$@"; }

# A file of the given size, for the memcpy-like baseline.
sized() {
    local file="$work/size-$1"
    [[ -f $file ]] || head -c "$1" /dev/zero >"$file"
    echo "$file"
}

printf '%-28s %7s %7s   %-36s %7s %7s %6s\n' "quorvel-convert" "cpu s" "wall s" \
    "baseline" "cpu s" "wall s" "ratio"
row() { # label, baseline label, then "cpu wall cpu wall"; the ratio is of the CPU times
    awk -v a="$1" -v b="$2" -v t="$3" 'BEGIN {
        split(t, x, " ")
        printf "%-28s %7.3f %7.3f   %-36s %7.3f %7.3f %6.2f\n", a, x[1] / 1e9, x[2] / 1e9,
            b, x[3] / 1e9, x[4] / 1e9, x[1] / x[3] }'
}

row "bytes -> hex" "basenc --base16 -w0" \
    "$(pair "$q" --from bytes --to hex "$work/bytes" --and basenc --base16 -w0 "$work/bytes")"
row "bytes -> bin" "basenc --base2msbf -w0" \
    "$(pair "$q" --from bytes --to bin "$work/bytes" --and basenc --base2msbf -w0 "$work/bytes")"
row "bytes -> dec" "od -An -v -tu1" \
    "$(pair "$q" --from bytes --to dec "$work/bytes" --and od -An -v -tu1 "$work/bytes")"
row "hex -> bytes (xxd -p text)" "xxd -r -p" \
    "$(pair "$q" --from hex --to bytes "$work/xxd" --and xxd -r -p "$work/xxd")"
for from in hex dec bin; do
    for to in hex dec bin; do
        [[ $from == "$to" ]] && continue
        size=$("$q" --from "$from" --to "$to" "$work/$from" | wc -c)
        row "$from -> $to" "cat of its output's size ($((size >> 20)) MiB)" \
            "$(pair "$q" --from "$from" --to "$to" "$work/$from" --and cat "$(sized "$size")")"
    done
done
