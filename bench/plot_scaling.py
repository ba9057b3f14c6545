#!/usr/bin/env python3
"""Runs the speed benchmark's tank counts (AI tanks fighting, tanks driving under scripted orders,
tanks standing) and draws their cost per simulated second against the number of tanks on log-log
axes, with the slope between 10 and 40 tanks.

    python3 bench/plot_scaling.py [--bench build/release/bench/tanks_bench] [--out bench/tank_scaling.svg]
    python3 bench/plot_scaling.py --json results.json     # draw from a saved --benchmark_format=json run
    python3 bench/plot_scaling.py --threads 4             # also the AI battle with the step on 4 threads

Writes an SVG with one line for each, and prints the figures. Everything runs the physics step on one
thread except the extra line of --threads (ms on the clock per simulated second, all four counted once).
"""

import argparse
import json
import math
import os
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def run_benchmark(bench, bench_filter="BM_Speed(Tanks|AIBattle)", threads=1):
    env = dict(os.environ, TANKS_BENCH_THREADS=str(threads))
    out = subprocess.run([bench, f"--benchmark_filter={bench_filter}", "--benchmark_format=json"],
                         check=True, capture_output=True, text=True, env=env).stdout
    return json.loads(out)


STANDING, DRIVING, BATTLE, THREADED = 0, 1, 2, 3


def series(results):
    """{kind: {tanks: ms per simulated second}} from the benchmark's JSON."""
    lines = {STANDING: {}, DRIVING: {}, BATTLE: {}, THREADED: {}}
    for b in results["benchmarks"]:
        name = b["name"]
        parts = dict(p.split(":", 1) for p in name.split("/")[1:] if ":" in p)
        if name.startswith("BM_SpeedTanks/"):
            lines[int(parts["driving"])][int(parts["tanks"])] = b["ms_per_s"]
        elif name.startswith("BM_SpeedAIBattle/"):
            lines[BATTLE][int(parts["tanks"])] = b["ms_per_s"]
    return lines


def slope(points, a=10, b=40):
    if a not in points or b not in points or points[a] <= 0 or points[b] <= 0:
        return float("nan")
    return math.log(points[b] / points[a]) / math.log(b / a)


def svg(lines, context, threads=1):
    w, h, left, right, top, bottom = 640, 420, 70, 170, 40, 60
    pts = [(n, v) for line in lines.values() for n, v in line.items() if v > 0]
    xs = [n for n, _ in pts]
    ys = [v for _, v in pts]
    x0, x1 = math.log10(min(xs) / 1.2), math.log10(max(xs) * 1.2)
    y0 = math.floor(math.log10(min(ys)))
    y1 = math.ceil(math.log10(max(ys)))
    px = lambda n: left + (math.log10(n) - x0) / (x1 - x0) * (w - left - right)
    py = lambda v: h - bottom - (math.log10(v) - y0) / (y1 - y0) * (h - top - bottom)
    o = ['<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" font-family="sans-serif" font-size="12">' % (w, h),
         '<rect width="100%" height="100%" fill="white"/>',
         '<text x="%d" y="22" font-size="14">Cost of a simulated second against tank count (log-log)</text>' % left]
    # Grid: decades and their 2 and 5 on y, the measured counts on x.
    for d in range(y0, y1 + 1):
        for m in (1, 2, 5):
            v = m * 10 ** d
            if math.log10(v) > y1:
                continue
            y = py(v)
            o.append('<line x1="%d" y1="%.1f" x2="%d" y2="%.1f" stroke="%s"/>' % (left, y, w - right, y, "#bbb" if m == 1 else "#eee"))
            o.append('<text x="%d" y="%.1f" text-anchor="end">%g</text>' % (left - 6, y + 4, v))
    for n in sorted(set(xs)):
        x = px(n)
        o.append('<line x1="%.1f" y1="%d" x2="%.1f" y2="%d" stroke="#eee"/>' % (x, top, x, h - bottom))
        o.append('<text x="%.1f" y="%d" text-anchor="middle">%d</text>' % (x, h - bottom + 16, n))
    o.append('<text x="%d" y="%d" text-anchor="middle">tanks</text>' % ((left + w - right) / 2, h - 18))
    o.append('<text x="16" y="%d" transform="rotate(-90 16 %d)" text-anchor="middle">ms of CPU per simulated second</text>'
             % ((top + h - bottom) / 2, (top + h - bottom) / 2))
    # Real time: 1000 ms per simulated second.
    if y0 <= 3 <= y1:
        o.append('<line x1="%d" y1="%.1f" x2="%d" y2="%.1f" stroke="#c33" stroke-dasharray="4 3"/>' % (left, py(1000), w - right, py(1000)))
        o.append('<text x="%d" y="%.1f" fill="#c33">real time</text>' % (w - right + 6, py(1000) + 4))
    for kind, colour, label in ((BATTLE, "#b5451b", "AI battle"), (THREADED, "#8a2be2", "AI, %d threads" % threads),
                                (DRIVING, "#1f5fbf", "driving"), (STANDING, "#3a8f3a", "standing")):
        line = lines[kind]
        if not line:
            continue
        path = " ".join("%s%.1f,%.1f" % ("M" if i == 0 else "L", px(n), py(v)) for i, (n, v) in enumerate(sorted(line.items())))
        o.append('<path d="%s" fill="none" stroke="%s" stroke-width="2"/>' % (path, colour))
        for n, v in line.items():
            o.append('<circle cx="%.1f" cy="%.1f" r="3" fill="%s"/>' % (px(n), py(v), colour))
        n_last = max(line)
        o.append('<text x="%d" y="%.1f" fill="%s">%s, slope %.2f</text>' % (w - right + 6, py(line[n_last]) + 4, colour, label, slope(line)))
    o.append('<text x="%d" y="%d" fill="#666" font-size="10">%s</text>' % (left, h - 4, context))
    o.append('</svg>')
    return "\n".join(o) + "\n"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--bench", default=os.path.join(ROOT, "build", "release", "bench", "tanks_bench"))
    ap.add_argument("--json", help="draw from a saved benchmark run instead of running it")
    ap.add_argument("--out", default=os.path.join(ROOT, "bench", "tank_scaling.svg"))
    ap.add_argument("--threads", type=int, default=1, help="also draw the AI battle on this many threads")
    args = ap.parse_args()
    if args.json:
        with open(args.json) as f:
            results = json.load(f)
    else:
        results = run_benchmark(args.bench)
    lines = series(results)
    if args.threads > 1 and not args.json:
        lines[THREADED] = series(run_benchmark(args.bench, "BM_SpeedAIBattle", args.threads))[BATTLE]
    ctx = results.get("context", {})
    load = ctx.get("load_avg", [])
    context = "%s, %s, load %s" % (ctx.get("date", ""), ctx.get("host_name", ""),
                                   " ".join("%.1f" % x for x in load) if load else "n/a")
    with open(args.out, "w") as f:
        f.write(svg(lines, context, args.threads))
    for kind, name in ((BATTLE, "AI battle"), (THREADED, "AI battle, %d threads" % args.threads), (DRIVING, "driving"),
                       (STANDING, "standing")):
        if not lines[kind]:
            continue
        figures = ", ".join("%d: %.1f ms" % (n, v) for n, v in sorted(lines[kind].items()))
        print("%s: %s; slope 10 to 40: %.2f" % (name, figures, slope(lines[kind])))
    print("written", os.path.relpath(args.out, ROOT))


if __name__ == "__main__":
    sys.exit(main())
