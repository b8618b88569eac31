#!/usr/bin/env bash
# quorvel-convert reading and writing each dump format, beside its conversion of the
# same bytes as plain hex (--from hex --to bytes, --from bytes --to hex) and beside the
# standard tool that reverses or writes the format where there is one. The same random
# bytes serve every case; each figure is the best of several runs, output to /dev/null,
# and each ratio is of CPU times (user and system; wall times wander on a busy machine).
# Peak memory is the maximum resident set of one run of quorvel-convert. With c-array, a
# C array of decimal values (xxd -i's layout) is read too, in a row of its own.
#
# Usage: bench/formats_vs_tools.sh [build dir] [MiB]   (build/release and 64 by default)
#        RUNS=n sets the runs per figure (3); FORMATS="xxd od" times only those.
set -euo pipefail
cd "$(dirname "$0")/.."
turns=$PWD/bench/turns.py # runs commands by turns
build=${1:-build/release}
mib=${2:-64}
runs=${RUNS:-3}
q=$(realpath "$build/cli/quorvel-convert")
[[ -x $q ]] || { echo "no $q: build the release preset first" >&2; exit 2; }
for tool in xxd hexdump od base64 srec_cat python3; do
    command -v "$tool" >/dev/null || { echo "no $tool" >&2; exit 2; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
head -c $((mib << 20)) /dev/urandom >bytes
"$q" --from bytes --to hex bytes >hex

# Each format's text as its own tool writes it (Quorvel's writer where no tool writes it).
xxd -g1 bytes >xxd
xxd -p bytes >xxd-plain
xxd -b bytes >xxd-bits
hexdump -C bytes >hexdump
od -tx1 bytes >od
xxd -i bytes >c-array
base64 bytes >base64
srec_cat bytes -binary -o ihex -intel 2>/dev/null
srec_cat bytes -binary -o srec -motorola 2>/dev/null
python3 -c 'import sys
data = sys.stdin.buffer.read()
out = sys.stdout
for at in range(0, len(data), 1 << 16):
    out.write(repr(data[at:at + (1 << 16)]) + "\n")' <bytes >escaped
# A C array of decimal values, as xxd -i lays out its hex ones, for the c-array row.
python3 -c 'import sys
data = sys.stdin.buffer.read()
out = sys.stdout
out.write("unsigned char data[] = {\n")
for at in range(0, len(data), 12):
    out.write("  " + ", ".join(map(str, data[at:at + 12])) + ",\n")
out.write("};\n")' <bytes >c-array-dec

# The reverse of each format by its tool, and the tool that writes it, where there is one.
declare -A reverse=(
    [xxd]="xxd -r xxd" [xxd-plain]="xxd -r -p xxd-plain" [base64]="base64 -d base64"
    [ihex]="srec_cat ihex -intel -o - -binary" [srec]="srec_cat srec -motorola -o - -binary")
declare -A forward=(
    [xxd]="xxd -g1 bytes" [xxd-plain]="xxd -p bytes" [xxd-bits]="xxd -b bytes"
    [hexdump]="hexdump -C bytes" [od]="od -An -tx1 -v bytes" [c-array]="xxd -i bytes"
    [base64]="base64 bytes" [ihex]="srec_cat bytes -binary -o - -intel"
    [srec]="srec_cat bytes -binary -o - -motorola")

# Runs the commands (separated by "--and") by turns (bench/turns.py) and prints the
# best CPU time of each in seconds.
best() {
    "$turns" "$runs" "$@" |
        awk '{ for (i = 1; i <= NF; i += 2) printf "%s%.4f", (i > 1 ? " " : ""), $i / 1e9; print "" }'
}
# Peak resident memory of one run, in KiB.
peak() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }

echo "$mib MiB of random bytes, $(nproc) cores, best of $runs runs, CPU seconds"
printf '%-5s %-10s %8s %8s %6s   %-34s %8s %6s  %9s\n' "" format quorvel "as hex" ratio \
    tool "tool s" ratio "peak KiB"
row() { # direction, format, tool label, "quorvel hex [tool]", peak
    awk -v d="$1" -v f="$2" -v l="$3" -v t="$4" -v m="$5" 'BEGIN {
        n = split(t, x, " ")
        tool = n > 2 ? sprintf("%8.3f %6.2f", x[3], x[1] / x[3]) : sprintf("%8s %6s", "-", "-")
        printf "%-5s %-10s %8.3f %8.3f %6.2f   %-34s %s  %9d\n", d, f, x[1], x[2],
            x[1] / x[2], l == "" ? "-" : l, tool, m }'
}
read -ra formats <<<"${FORMATS:-xxd xxd-plain xxd-bits hexdump od c-array escaped base64 ihex srec}"
for f in "${formats[@]}"; do
    tool=${reverse[$f]:-}
    # shellcheck disable=SC2086
    times=$(best "$q" --from "$f" --to bytes "$f" --and "$q" --from hex --to bytes hex \
        ${tool:+--and $tool})
    row read "$f" "$tool" "$times" "$(peak "$q" --from "$f" --to bytes "$f")"
    if [[ $f == c-array ]]; then
        times=$(best "$q" --from c-array --to bytes c-array-dec --and "$q" --from hex --to bytes hex)
        row read "(decimal)" "" "$times" "$(peak "$q" --from c-array --to bytes c-array-dec)"
    fi
done
for f in "${formats[@]}"; do
    tool=${forward[$f]:-}
    # shellcheck disable=SC2086
    times=$(best "$q" --from bytes --to "$f" bytes --and "$q" --from bytes --to hex bytes \
        ${tool:+--and $tool})
    row write "$f" "$tool" "$times" "$(peak "$q" --from bytes --to "$f" bytes)"
done
