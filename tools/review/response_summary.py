#!/usr/bin/env python3
"""A line a module from ovxResponseProbe's lines: for its default setting at each level, the engines'
worst difference below 10 kHz at each rate and each engine's worst difference between 44.1 and
96 kHz, and over every setting the worst of each, with where it lies.
  response_summary.py FILE..."""
import sys
sys.path.insert(0, __import__("os").path.dirname(__file__))
from response_flags import read, compare

freqs, rows = read(sys.argv[1:])
modules = sorted({k[0] for k in rows})
for m in modules:
    cells = []
    for level in (-40.0, -18.0):
        for rate in (44100.0, 48000.0, 96000.0):
            a, b = rows.get((m, "RT", rate, "default", level)), rows.get((m, "MD", rate, "default", level))
            if a and b:
                w, at, _ = compare(freqs, a, b)
                cells.append(f"E{rate/1000:.0f}:{w:+.1f}@{at:.0f}")
        for eng in ("RT", "MD"):
            a, b = rows.get((m, eng, 44100.0, "default", level)), rows.get((m, eng, 96000.0, "default", level))
            if a and b:
                w, at, _ = compare(freqs, a, b)
                cells.append(f"{eng}44-96:{w:+.1f}@{at:.0f}")
        cells.append("|")
    worst = {}
    for (mm, eng, rate, setting, level), g in rows.items():
        if mm != m:
            continue
        if eng == "RT":
            o = rows.get((m, "MD", rate, setting, level))
            if o:
                w, at, _ = compare(freqs, g, o)
                if abs(w) > abs(worst.get("E", (0,))[0]):
                    worst["E"] = (w, at, rate, setting, level)
        if rate == 44100.0:
            o = rows.get((m, eng, 96000.0, setting, level))
            if o:
                w, at, _ = compare(freqs, g, o)
                if abs(w) > abs(worst.get(eng, (0,))[0]):
                    worst[eng] = (w, at, rate, setting, level)
    ws = " ".join(f"{k}:{v[0]:+.1f}@{v[1]:.0f}({v[3]},{v[4]:.0f})" for k, v in sorted(worst.items()))
    print(f"{m:22s} {' '.join(cells)} worst {ws}")
