#!/usr/bin/env python3
"""Turns the console output of zelmara-bench into a Markdown table: one line per benchmark, the time
per call and its ratio to the memcpy of the same picture, for each size (1, 5, 20 megapixels).

With --benchmark_repetitions the fastest repetition of each benchmark is taken (the machine's other
work only ever adds time), and the ratio is recomputed from the fastest memcpy of the same size."""
import re
import sys

best = {}
cpu_best = {}
order = []
for line in sys.stdin:
    m = re.match(r"^(BM_\S+?)/(\d+)\s+([\d.]+) (ms|us|ns|s)\s.*x_memcpy=([\d.]+)", line)
    if not m:
        continue
    name, size, value, unit, ratio = m.groups()
    cpu = re.search(r"cpu_ms=([\d.]+)", line)
    ms = float(value) * {"s": 1000.0, "ms": 1.0, "us": 1e-3, "ns": 1e-6}[unit]
    key = (name, size)
    if name not in order:
        order.append(name)
    if key not in best or ms < best[key][0]:
        best[key] = (ms, float(ratio))
    if cpu and (key not in cpu_best or float(cpu.group(1)) < cpu_best[key]):
        cpu_best[key] = float(cpu.group(1))

sizes = ["1", "5", "20"]
with_cpu = bool(cpu_best)
print("| benchmark | " + " | ".join(f"{s} MP ms | {s} MP x memcpy" for s in sizes)
      + (" | 20 MP processor ms |" if with_cpu else " |"))
print("|---|" + "---:|" * (2 * len(sizes) + (1 if with_cpu else 0)))
for name in order:
    cells = []
    for s in sizes:
        if (name, s) in best:
            ms, ratio = best[(name, s)]
            if ("BM_Memcpy", s) in best:
                ratio = ms / best[("BM_Memcpy", s)][0]
            cells += [f"{ms:.3g}", f"{ratio:.3g}"]
        else:
            cells += ["", ""]
    if with_cpu:
        cells.append(f"{cpu_best[(name, '20')]:.3g}" if (name, "20") in cpu_best else "")
    print(f"| {name[3:]} | " + " | ".join(cells) + " |")
