#!/usr/bin/env python3
"""Reads ovxResponseProbe's lines (files or standard input) and lists what a player would hear move:
the two engines' responses for one module, rate, setting and level against each other, and each
engine's response at one rate against the same at the others, below 10 kHz (where a model's
response has no reason to move with the rate), where they lie more than 0.5 dB apart at a point
no more than 60 dB below the response's highest. One line a pair: the worst difference, where it
lies and the mean difference (a level apart, against a shape apart), FLAG past the limit; and
every setting in which the module played on its own on the silence before the sines. Lines of the
real-time engine run at the mix-down engine's module rate (the probe's --same-rate, engine RTMD)
are set against the mix-down engine's at the same host rate: what lies apart there is the engines'
own, not the rate's.
  response_flags.py [--all] [--limit DB] FILE...
(--all: every pair, not only the flagged ones.)"""

import sys

LIMIT_HZ = 10000.0
FLOOR_DB = 60.0


IDLE = []


def read(paths):
    freqs, rows = [], {}
    files = [open(p) for p in paths] if paths else [sys.stdin]
    for f in files:
        for line in f:
            parts = line.split()
            if not parts:
                continue
            if parts[0] == "idle":
                IDLE.append(" ".join(parts[1:]))
                continue
            if parts[0] == "freq":
                freqs = [float(x) for x in parts[1:]]
                continue
            # A module that no chain took says so in words.
            if len(parts) != 5 + len(freqs) or "not" in parts:
                continue
            module, engine, rate, setting, level = parts[:5]
            rows[(module, engine, float(rate), setting, float(level))] = [float(x) for x in parts[5:]]
    return freqs, rows


def compare(freqs, a, b):
    top = max(max(a), max(b))
    worst, at, diffs = 0.0, 0.0, []
    for f, x, y in zip(freqs, a, b):
        if f >= LIMIT_HZ or x != x or y != y or max(x, y) < top - FLOOR_DB:
            continue
        d = x - y
        diffs.append(d)
        if abs(d) > abs(worst):
            worst, at = d, f
    mean = sum(diffs) / len(diffs) if diffs else 0.0
    return worst, at, mean


def main(argv):
    show_all = "--all" in argv
    limit = 0.5
    paths = []
    i = 1
    while i < len(argv):
        if argv[i] == "--limit":
            limit = float(argv[i + 1])
            i += 1
        elif argv[i] != "--all":
            paths.append(argv[i])
        i += 1
    freqs, rows = read(paths)
    for line in IDLE:
        print(f"{line}  FLAG")
    def pair(head, g, other):
        # One line for a pair of responses: its head, the worst difference, where, and the mean.
        if other:
            worst, at, mean = compare(freqs, g, other)
            if show_all or abs(worst) > limit:
                print(f"{head}worst {worst:+.2f} dB at {at:.0f} Hz, mean {mean:+.2f}"
                      f"{'  FLAG' if abs(worst) > limit else ''}")

    for key, g in sorted(rows.items()):
        module, engine, rate, setting, level = key
        if any(x != x for x in g):
            print(f"{module} {engine} {rate:.0f} {setting} {level:.0f} not finite  FLAG")
        mixdown = rows.get((module, "MD", rate, setting, level))
        if engine == "RTMD":
            pair(f"{module} same-rate {rate:.0f} {setting} {level:.0f}  RT at MD's rate-MD ", g, mixdown)
            continue
        if engine == "RT":
            pair(f"{module} engines {rate:.0f} {setting} {level:.0f}  RT-MD ", g, mixdown)
        for other_rate in (44100.0, 48000.0, 96000.0):
            if other_rate <= rate:
                continue
            pair(f"{module} rates {engine} {rate:.0f}-{other_rate:.0f} {setting} {level:.0f}  ", g,
                 rows.get((module, engine, other_rate, setting, level)))

if __name__ == "__main__":
    main(sys.argv)
