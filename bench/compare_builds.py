#!/usr/bin/env python3
"""Runs the same benchmarks of two builds in turns and prints, for every time they
report, the median of the new build over the median of the old one.

    bench/compare_builds.py OLD_BUILD NEW_BUILD [--rounds N] [--only NAME,...]

OLD_BUILD and NEW_BUILD are build folders (build/release of two checkouts). Each
round runs every benchmark once with the old build and once with the new, the order
swapped from round to round, so that a load that comes and goes falls on both alike.
Every line a benchmark prints with a time in it ("12.3 ms", "0.051 s") is a row,
named by its text with the numbers taken out (times printed with few digits make
coarse ratios); Google Benchmark's rows are read from the CSV file it writes beside
its table. The baselines the benchmarks time beside themselves (memcpy, xxd, cat)
are rows too: their ratio shows how much the machine's noise moves a ratio. The
window benchmarks need a display: run the script under xvfb-run with
QT_QPA_PLATFORM=xcb.
"""
import argparse
import csv
import io
import re
import statistics
import subprocess
import sys
import tempfile

# name: the benchmark program and its arguments, small enough for a few minutes a run.
BENCHES = {
    "engine": ["bench/bench_engine", "--benchmark_filter=10MB", "--benchmark_min_time=0.2"],
    "pieces": ["bench/bench_pieces", "256"],
    "byteedit": ["bench/bench_byteedit", "100"],
    "byteedit_dump": ["bench/bench_byteedit", "256", "dump"],
    "edits": ["bench/bench_edits", "64"],
    "import": ["bench/bench_import_window"],
    "import_delete": ["bench/bench_import_window", "268435456", "quick", "delete"],
    "convert": ["bench/bench_convert_window"],
    "link": ["bench/bench_link_window"],
}

TIME = re.compile(r"(\d+(?:\.\d+)?) (ms|s)\b(?! frame)")
GOOGLE = {"engine", "pieces"}


def rows_of(output, google):
    """The times of one run: {row name: seconds}."""
    rows = {}
    if google:
        for record in csv.DictReader(io.StringIO(output)):
            if record.get("real_time") and record.get("error_occurred", "") != "true":
                unit = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[record["time_unit"]]
                rows[record["name"]] = float(record["real_time"]) * unit
        return rows
    for line in output.splitlines():
        times = TIME.findall(line)
        if not times:
            continue
        label = " ".join(TIME.sub("#", line).split())
        label = re.sub(r"\d+(?:\.\d+)?", "#", label)
        for index, (value, unit) in enumerate(times):
            key = f"{label} [{index + 1}]" if len(times) > 1 else label
            rows[key] = float(value) * (1e-3 if unit == "ms" else 1.0)
    return rows


def run(build, command, google):
    with tempfile.NamedTemporaryFile(suffix=".csv") as out:
        extra = [f"--benchmark_out={out.name}", "--benchmark_out_format=csv"] if google else []
        result = subprocess.run([f"{build}/{command[0]}"] + command[1:] + extra,
                                capture_output=True, text=True, check=False)
        if result.returncode != 0 and google:
            # Google Benchmark's CSV file refuses runs whose counters differ: read
            # the table it prints instead.
            result = subprocess.run([f"{build}/{command[0]}"] + command[1:],
                                    capture_output=True, text=True, check=False)
            if result.returncode == 0:
                return table_as_csv(result.stdout)
        if result.returncode != 0:
            sys.exit(f"{build}/{command[0]} failed:\n{result.stderr[-2000:]}")
        if google:
            text = out.read().decode()
            return text[text.find("name,"):]
        return result.stdout + result.stderr


def table_as_csv(table):
    """Google Benchmark's printed table as the rows of its CSV file."""
    out = io.StringIO()
    writer = csv.writer(out)
    writer.writerow(["name", "real_time", "time_unit"])
    plain = re.sub(r"\x1b\[[0-9;]*m", "", table)
    for line in plain.splitlines():
        match = re.match(r"^(\S.*?)\s{2,}(\d+(?:\.\d+)?) (ns|us|ms|s)\b", line)
        if match:
            writer.writerow(match.groups())
    return out.getvalue()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("old")
    parser.add_argument("new")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--only", default=",".join(BENCHES))
    arguments = parser.parse_args()
    for name in arguments.only.split(","):
        command = BENCHES[name]
        google = name in GOOGLE
        samples = {"old": {}, "new": {}}
        for round_ in range(arguments.rounds):
            order = ("old", "new") if round_ % 2 == 0 else ("new", "old")
            for side in order:
                build = arguments.old if side == "old" else arguments.new
                for key, seconds in rows_of(run(build, command, google), google).items():
                    samples[side].setdefault(key, []).append(seconds)
        print(f"== {name}: {' '.join(command)} ({arguments.rounds} rounds; new / old)")
        for key, old in samples["old"].items():
            new = samples["new"].get(key)
            if not new or statistics.median(old) == 0:
                continue
            ratio = statistics.median(new) / statistics.median(old)
            flag = "  <-- slower" if ratio > 1.05 else ""
            print(f"  {ratio:6.3f}  {key[:110]}{flag}")
        sys.stdout.flush()


if __name__ == "__main__":
    main()
