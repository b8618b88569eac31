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

# Best time of running "$@" with its output to /dev/null, in nanoseconds: the CPU time
# (user and system) the command used, which other work on the machine hardly
# disturbs, then the wall time.
best() {
    python3 - "$runs" "$@" <<'PY'
import os, subprocess, sys, time
runs, cmd = int(sys.argv[1]), sys.argv[2:]
cpu = wall = float("inf")
for _ in range(runs):
    start = time.perf_counter()
    child = subprocess.Popen(cmd, stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    wall = min(wall, time.perf_counter() - start)
    cpu = min(cpu, usage.ru_utime + usage.ru_stime)
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{cmd[0]} failed")
print(int(cpu * 1e9), int(wall * 1e9))
PY
}

# A file of the given size, for the memcpy-like baseline.
sized() {
    local file="$work/size-$1"
    [[ -f $file ]] || head -c "$1" /dev/zero >"$file"
    echo "$file"
}

printf '%-28s %7s %7s   %-36s %7s %7s %6s\n' "quorvel-convert" "cpu s" "wall s" \
    "baseline" "cpu s" "wall s" "ratio"
row() { # label "cpu wall" baseline-label "cpu wall"; the ratio is of the CPU times
    awk -v a="$1" -v t="$2" -v b="$3" -v u="$4" 'BEGIN {
        split(t, x, " "); split(u, y, " ")
        printf "%-28s %7.3f %7.3f   %-36s %7.3f %7.3f %6.2f\n", a, x[1] / 1e9, x[2] / 1e9,
            b, y[1] / 1e9, y[2] / 1e9, x[1] / y[1] }'
}

row "bytes -> hex" "$(best "$q" --from bytes --to hex "$work/bytes")" \
    "basenc --base16 -w0" "$(best basenc --base16 -w0 "$work/bytes")"
row "bytes -> bin" "$(best "$q" --from bytes --to bin "$work/bytes")" \
    "basenc --base2msbf -w0" "$(best basenc --base2msbf -w0 "$work/bytes")"
row "bytes -> dec" "$(best "$q" --from bytes --to dec "$work/bytes")" \
    "od -An -v -tu1" "$(best od -An -v -tu1 "$work/bytes")"
row "hex -> bytes (xxd -p text)" "$(best "$q" --from hex --to bytes "$work/xxd")" \
    "xxd -r -p" "$(best xxd -r -p "$work/xxd")"
for from in hex dec bin; do
    for to in hex dec bin; do
        [[ $from == "$to" ]] && continue
        size=$("$q" --from "$from" --to "$to" "$work/$from" | wc -c)
        row "$from -> $to" "$(best "$q" --from "$from" --to "$to" "$work/$from")" \
            "cat of its output's size ($((size >> 20)) MiB)" "$(best cat "$(sized "$size")")"
    done
done
