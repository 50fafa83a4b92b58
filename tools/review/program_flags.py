#!/usr/bin/env python3
"""Reads ovxProgramProbe's lines (files or standard input) and lists what a player would notice of
the factory programs:
  engines   the two engines apart beyond what the engines test holds a module to: a held note's
            fundamental or the phrase's loudness more than 1 dB apart at a normal or hard pick, a THD
            more than 6 dB apart where either lies above -50 dB, the idle floor of the real-time
            engine more than 10 dB above the mix-down engine's unless below -100 dBFS;
  clean     a program named clean that distorts: a held note's THD through the chain without its
            time effects above 3 % at a normal pick or 1 % at a soft one;
  boom/fizz the phrase's energy below 100 Hz or above 5 kHz more than 6 dB above the bank's median;
  jump      the phrase's loudness at a soft or hard pick more than 3 dB from the bank's median at
            that pick (the banks are levelled at the normal one);
  sustain   a lead program whose plucked lead note falls as far as the string alone or further;
  floor     an idle floor above -80 dBFS, what the all-modules suite allows a module at rest.
usage: program_flags.py [file...]
"""
import fileinput
import math
import re
import statistics
from collections import defaultdict

CLEAN = re.compile(r"clean|jazz|glass", re.I)
LEAD = re.compile(r"lead", re.I)


def figures(words):
    return {words[i]: float(words[i + 1]) for i in range(0, len(words) - 1, 2)}


def main():
    data = defaultdict(dict)  # (where, name) -> {(engine, kind, a, b): figures}
    for line in fileinput.input():
        w = line.split()
        if len(w) < 5 or "/" not in w[0]:
            continue
        where, name, engine, kind = w[0], w[1], w[2], w[3]
        if kind in ("note", "drynote"):
            key, rest = (engine, kind, w[4], w[5]), w[6:]
        elif kind == "chain":
            key, rest = (engine, kind, w[4], w[5]), w[6:]
        else:
            key, rest = (engine, kind, w[4], ""), w[5:]
        data[(where, name)][key] = figures(rest)

    flags = []
    banks = defaultdict(list)
    for (where, name), d in data.items():
        banks[where.split("/")[0]].append((where, name))
        for pick in ("normal", "hard"):
            a, b = d.get(("RT", "phrase", pick, "")), d.get(("MD", "phrase", pick, ""))
            if a and b and abs(a["loudness"] - b["loudness"]) > 1:
                flags.append((where, name, "engines", f"phrase {pick} loudness RT {a['loudness']} MD {b['loudness']}"))
            for note in ("lowE", "lead"):
                a, b = d.get(("RT", "note", note, pick)), d.get(("MD", "note", note, pick))
                if not (a and b):
                    continue
                if abs(a["fundamental"] - b["fundamental"]) > 1:
                    flags.append((where, name, "engines", f"{note} {pick} fundamental RT {a['fundamental']} MD {b['fundamental']}"))
                if max(a["thd"], b["thd"]) > -50 and abs(a["thd"] - b["thd"]) > 6:
                    flags.append((where, name, "engines", f"{note} {pick} THD RT {a['thd']} MD {b['thd']} dB"))
        for idle in ("silence", "noise90"):
            a, b = d.get(("RT", "idle", idle, "")), d.get(("MD", "idle", idle, ""))
            if a and b and a["rms"] > b["rms"] + 10 and a["rms"] > -100:
                flags.append((where, name, "engines", f"idle {idle} floor RT {a['rms']} MD {b['rms']} dBFS"))
            for e in ("RT", "MD"):
                f = d.get((e, "idle", idle, ""))
                if f and f["rms"] > -80:
                    flags.append((where, name, "floor", f"{e} idle {idle} {f['rms']} dBFS, A {f['aweighted']}, hum {f['hum']}"))
        for e in ("RT", "MD"):
            if CLEAN.search(name):
                for note in ("lowE", "lead"):
                    for pick, limit in (("normal", 3.0), ("soft", 1.0)):
                        f = d.get((e, "drynote", note, pick))
                        if f and 100 * 10 ** (f["thd"] / 20) > limit:
                            flags.append((where, name, "clean", f"{e} {note} {pick} THD {100 * 10 ** (f['thd'] / 20):.1f} %"))
            s = d.get((e, "sustain", "normal", ""))
            if LEAD.search(name) and s and s["fall_out"] >= s["fall_in"] - 1:
                flags.append((where, name, "sustain", f"{e} falls {s['fall_out']} dB against the string's {s['fall_in']}"))

    for bank, programs in banks.items():
        for e in ("RT", "MD"):
            for pick in ("soft", "normal", "hard"):
                values = [(p, data[p].get((e, "phrase", pick, ""))) for p in programs]
                values = [(p, f) for p, f in values if f]
                if not values:
                    continue
                median = statistics.median(f["loudness"] for _, f in values)
                for p, f in values:
                    if pick != "normal" and abs(f["loudness"] - median) > 3:
                        flags.append((*p, "jump", f"{e} {pick} loudness {f['loudness']} against the bank's {median:.1f}"))
                if pick != "normal":
                    continue
                for band, what in (("low", "boom"), ("top", "fizz")):
                    median = statistics.median(f[band] for _, f in values)
                    for p, f in values:
                        if f[band] > median + 6:
                            flags.append((*p, what, f"{e} {band} {f[band]} dB against the bank's {median:.1f}"))
    for f in sorted(flags, key=lambda f: ([int(x) for x in f[0].split("/")], f[2])):
        print(" ".join(f))


if __name__ == "__main__":
    main()
