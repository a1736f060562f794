#!/usr/bin/env python3
"""Prints the worst-case sweep (bench/worst_case_bench.cpp) as the table of docs/performance.md:
per scene, CPU per frame right after the change and settled as multiples of the minimal
copy-and-band effect, invocations per owned pixel, and the band cost per owned pixel over the same
look on the full frame. With a second file (an earlier run), each figure as before -> after."""
import json
import sys
from pathlib import Path


def load(path):
    runs = json.loads(Path(path).read_text())["benchmarks"]
    return {r["name"]: r for r in runs if r.get("run_type", "iteration") == "iteration" and "error_occurred" not in r}


COLUMNS = [
    ("owned Mpx", lambda r: r["ownedPx"] / 1e6, "{:.1f}"),
    ("change ms", lambda r: r["changeMs"], "{:.0f}"),
    ("change x min", lambda r: r["changeXMinimal"], "{:.0f}"),
    ("settled x min", lambda r: r["settledXMinimal"], "{:.0f}"),
    ("change inv/px", lambda r: r["changeInvPerPx"], "{:.2f}"),
    ("settled inv/px", lambda r: r["settledInvPerPx"], "{:.2f}"),
    ("change /px x full", lambda r: r["changeXTwinPerPx"], "{:.2f}"),
]


def main(after_path, before_path=None):
    after = load(after_path)
    before = load(before_path) if before_path else {}
    print("| scene | " + " | ".join(c[0] for c in COLUMNS) + " |")
    print("|---" * (len(COLUMNS) + 1) + "|")
    for name, r in after.items():
        cells = []
        for _, get, fmt in COLUMNS:
            now = fmt.format(get(r))
            b = before.get(name)
            cells.append(f"{fmt.format(get(b))} → {now}" if b else now)
        print(f"| {r.get('label', name)} | " + " | ".join(cells) + " |")
    any_r = next(iter(after.values()), None)
    if any_r:
        print(f"\nminimal effect {any_r['minimalMs']:.1f} ms, pass-through {any_r['passMs']:.1f} ms per frame")


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit("usage: worst_case_table.py AFTER.json [BEFORE.json]")
    main(sys.argv[1], sys.argv[2] if len(sys.argv) > 2 else None)
