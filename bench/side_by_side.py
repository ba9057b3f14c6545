#!/usr/bin/env python3
"""Runs two builds of the benchmark in turn, round after round, and prints the medians of their speed
figures side by side with the machine's load average. On a shared machine one run of each tells little;
alternating them makes both see the same load.

    python3 bench/side_by_side.py OLD_BENCH NEW_BENCH [--rounds 3]
        [--filter 'BM_Speed(TestField|AIBattle/tanks:(10|40)/)'] [--old-threads N] [--new-threads N]

Figures per benchmark: CPU ms of the benchmark's process per simulated second and ms on the clock per
simulated second (medians, with the range), times real time worked out from each median, and heap
allocations per frame. The builds run the physics step on one thread unless --old-threads or
--new-threads give another number (0: as many as the game would use); with more than one the clock's
figure is the one that counts, the CPU figure shows what the workers cost in all.
"""

import argparse
import json
import math
import os
import statistics
import subprocess
import sys

FIGURES = ("cpu_ms_per_s", "ms_per_s", "allocs_per_frame")


def run(bench, bench_filter, threads):
    env = dict(os.environ, TANKS_BENCH_THREADS=str(threads))
    out = subprocess.run([bench, f"--benchmark_filter={bench_filter}", "--benchmark_format=json"],
                         check=True, capture_output=True, text=True, env=env).stdout
    return {b["name"]: {f: b.get(f, float("nan")) for f in FIGURES} for b in json.loads(out)["benchmarks"]}


def slope(a, b, ta=10, tb=40):
    if not a or not b or a <= 0 or b <= 0:
        return float("nan")
    return math.log(b / a) / math.log(tb / ta)


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("old")
    p.add_argument("new")
    p.add_argument("--rounds", type=int, default=3)
    p.add_argument("--filter", default="BM_Speed(TestField|AIBattle/tanks:(10|40)/)")
    p.add_argument("--old-threads", type=int, default=1)
    p.add_argument("--new-threads", type=int, default=1)
    args = p.parse_args()

    runs = {"old": [], "new": []}
    loads = []
    for r in range(args.rounds):
        for side in ("old", "new"):
            loads.append(os.getloadavg()[0])
            runs[side].append(run(getattr(args, side), args.filter, getattr(args, side + "_threads")))
            print(f"round {r + 1}: {side} done (load {loads[-1]:.1f})", file=sys.stderr)
    loads.append(os.getloadavg()[0])

    names = list(runs["old"][0].keys())
    med = {side: {} for side in runs}
    print(f"{args.rounds} rounds, load average {min(loads):.1f} to {max(loads):.1f} on {os.cpu_count()} cores; "
          f"threads old {args.old_threads}, new {args.new_threads}\n")
    print("| benchmark | figure | old | new |")
    print("|---|---|---:|---:|")
    for name in names:
        for side in runs:
            for f in FIGURES:
                values = [r[name][f] for r in runs[side] if name in r]
                med[side][name, f] = (statistics.median(values), min(values), max(values))
        for f, label in (("cpu_ms_per_s", "cpu ms per simulated s, x real time"),
                         ("ms_per_s", "clock ms per simulated s, x real time")):
            cells = []
            for side in runs:
                m, lo, hi = med[side][name, f]
                cells.append(f"{m:.1f} ({lo:.1f} to {hi:.1f}), {1000 / m:.2f}x" if m > 0 else "-")
            print(f"| {name} | {label} | {cells[0]} | {cells[1]} |")
        print(f"| {name} | allocations per frame | {med['old'][name, 'allocs_per_frame'][0]:.3f} | "
              f"{med['new'][name, 'allocs_per_frame'][0]:.3f} |")
    ten = next((n for n in names if "AIBattle/tanks:10/" in n), None)
    forty = next((n for n in names if "AIBattle/tanks:40/" in n), None)
    if ten and forty:
        for f in ("cpu_ms_per_s", "ms_per_s"):
            print(f"| AI battle | cost slope 10 to 40 tanks, {f} | {slope(med['old'][ten, f][0], med['old'][forty, f][0]):.2f} | "
                  f"{slope(med['new'][ten, f][0], med['new'][forty, f][0]):.2f} |")


if __name__ == "__main__":
    main()
