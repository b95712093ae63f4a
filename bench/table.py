#!/usr/bin/env python3
"""Turns the console output of zelmara-bench into a Markdown table: one line per benchmark, the time
per call and the ratio to the memcpy for each picture size (1, 5, 20 megapixels)."""
import re
import sys

rows = {}
order = []
for line in sys.stdin:
    m = re.match(r"^(BM_\S+)/(\d+)\s+([\d.]+) (ms|us|ns|s)\s.*x_memcpy=([\d.]+)", line)
    if not m:
        continue
    name, size, value, unit, ratio = m.groups()
    ms = float(value) * {"s": 1000.0, "ms": 1.0, "us": 1e-3, "ns": 1e-6}[unit]
    if name not in rows:
        rows[name] = {}
        order.append(name)
    rows[name][size] = (ms, float(ratio))

sizes = ["1", "5", "20"]
print("| benchmark | " + " | ".join(f"{s} MP ms | {s} MP x memcpy" for s in sizes) + " |")
print("|---|" + "---:|" * (2 * len(sizes)))
for name in order:
    cells = []
    for s in sizes:
        if s in rows[name]:
            ms, ratio = rows[name][s]
            cells += [f"{ms:.3g}", f"{ratio:.3g}"]
        else:
            cells += ["", ""]
    print(f"| {name[3:]} | " + " | ".join(cells) + " |")
