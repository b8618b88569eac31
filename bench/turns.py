#!/usr/bin/env python3
"""Runs commands by turns and prints the best times of each.

    bench/turns.py RUNS COMMAND... [--and COMMAND...]...

Each of RUNS rounds runs every command once, in order, its output to /dev/null, so
that taking turns gives them all the same conditions. Prints, for each command in
order, its best CPU time (user and system, which other work on the machine hardly
disturbs) and its best wall time, in nanoseconds: "cpu wall cpu wall ...". A program
that tells the time of its own work on standard error, as a line "summed CPU WALL" in
nanoseconds (bench_checksum_view, whose reading leaves out the loading of the file a
view holds already), is taken at its word.
"""
import os
import subprocess
import sys
import time

runs, args = int(sys.argv[1]), sys.argv[2:]
commands, current = [], []
for arg in args:
    if arg == "--and":
        commands.append(current)
        current = []
    else:
        current.append(arg)
commands.append(current)
best = [[float("inf"), float("inf")] for _ in commands]
for _ in range(runs):
    for i, cmd in enumerate(commands):
        start = time.perf_counter()
        child = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        told = child.stderr.read().decode(errors="replace")
        _, status, usage = os.wait4(child.pid, 0)
        wall = time.perf_counter() - start
        if os.waitstatus_to_exitcode(status) != 0:
            sys.exit(f"{' '.join(cmd)} failed\n{told[-2000:]}")
        cpu = usage.ru_utime + usage.ru_stime
        for line in told.splitlines():
            if line.startswith("summed "):
                cpu, wall = (int(t) / 1e9 for t in line.split()[1:3])
        best[i][0] = min(best[i][0], cpu)
        best[i][1] = min(best[i][1], wall)
print(" ".join(str(int(t * 1e9)) for b in best for t in b))
