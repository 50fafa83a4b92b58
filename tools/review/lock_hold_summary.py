#!/usr/bin/env python3
"""Reads ovxLockHoldProbe's lines and sums them up per engine, block length and kind of action: how
many, the median and longest hold of the engine lock, how many held it past a 64-frame and a
256-frame period, the audio thread's longest wait and how many blocks ended late; then the
longest holds themselves (--top N, default 15)."""
import re
import statistics
import sys

LINE = re.compile(r"^(RT|MD)\s+(\d+)\s+(.*?)\s+hold\s+([\d.]+)\s+wait\s+([\d.]+)\s+block\s+([\d.]+)\s+late\s+(\d+)"
                  r"\s+call\s+([\d.]+)")
KINDS = ["insert", "default cabinet", "move", "replace", "delete", "module preset", "select bank",
         "program .* host", "program .* midi", "save chunk", "set chunk", "midi learn", "midi controller",
         "engine", "host rate", "build", "prepare", "free", "measure response", "measure harmonics"]


def kind_of(what):
    for k in KINDS:
        if re.match(k, what):
            return k.replace(" .* ", " ")
    return what


def main():
    top = 15
    args = sys.argv[1:]
    if "--top" in args:
        top = int(args[args.index("--top") + 1])
        del args[args.index("--top"):args.index("--top") + 2]
    rows = []
    for path in args or ["/dev/stdin"]:
        for line in open(path):
            m = LINE.match(line)
            if m:
                rows.append((m[1], int(m[2]), m[3], *map(float, m.groups()[3:6]), int(m[7]), float(m[8])))
    groups = {}
    for r in rows:
        groups.setdefault((r[0], r[1], kind_of(r[2])), []).append(r)
    print(f"{'engine':6} {'block':>5} {'action':16} {'n':>4} {'hold med':>9} {'hold max':>9} {'>1.33':>6} {'>5.33':>6}"
          f" {'wait max':>9} {'late':>5}")
    for (engine, block, kind), rs in sorted(groups.items()):
        holds = [r[3] for r in rs]
        print(f"{engine:6} {block:5d} {kind:16} {len(rs):4d} {statistics.median(holds):9.3f} {max(holds):9.3f}"
              f" {sum(h > 64 / 48 for h in holds):6d} {sum(h > 256 / 48 for h in holds):6d}"
              f" {max(r[4] for r in rs):9.3f} {sum(r[6] for r in rs):5d}")
    print()
    for r in sorted(rows, key=lambda r: -r[3])[:top]:
        print(f"{r[0]} {r[1]:3d} {r[2]:60} hold {r[3]:8.3f} wait {r[4]:8.3f} late {r[6]}")


if __name__ == "__main__":
    main()
