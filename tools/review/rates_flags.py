#!/usr/bin/env python3
"""Reads ovxRatesProbe lines (standard input or a file) and lists, for each target, engine and rate,
what lies far from the same target and engine at 48 kHz: a sine more than --db dB off (3), a peak
12 dB over, a floor or an idle peak above -60 dBFS and 20 dB over, every sine silent, anything not
finite, an allocation on the playing thread, more than 100 MB taken by the rate's preparation and a
run slower than the audio."""
import argparse
import sys

SINES = ['100', '400', '1k', '3k']


def read(lines):
    rows = {}
    for line in lines:
        w = line.split()
        if len(w) < 4 or w[3] != 'idle':
            if 'missing' in line:
                print('MISSING', line.strip())
            continue
        d = {'idle': float(w[4]), 'pluck': float(w[6]), 'floor': float(w[8])}
        i = w.index('sines')
        d['sines'] = [None if x == '-' else float(x) for x in w[i + 1:i + 5]]
        d['peak'] = float(w[w.index('peak') + 1])
        d['finite'] = 'NOT-FINITE' not in w
        a = w.index('alloc')
        d['alloc'] = (int(w[a + 1]), int(w[a + 2]))
        d['mem'] = float(w[w.index('mem') + 1])
        d['time'] = float(w[w.index('time') + 1])
        rows[(w[0], w[1], float(w[2]))] = d
    return rows


def flags(d, ref, rate, db):
    out = []
    if not d['finite']:
        out.append('NOT-FINITE')
    if any(d['alloc']):
        out.append('ALLOC %d %d' % d['alloc'])
    if d['mem'] > 100:
        out.append('MEM %.0f' % d['mem'])
    if d['time'] > 1:
        out.append('SLOW %.2f' % d['time'])
    if ref is None or rate == 48000.0:
        return out
    if d['peak'] > max(ref['peak'] + 12, 6):
        out.append('PEAK %.1f/%.1f' % (d['peak'], ref['peak']))
    for key in ('floor', 'idle'):
        if d[key] > -60 and d[key] > ref[key] + 20:
            out.append('%s %.1f/%.1f' % (key.upper(), d[key], ref[key]))
    apart = ['%s:%+.1f' % (SINES[k], a - b) for k, (a, b) in enumerate(zip(d['sines'], ref['sines']))
             if a is not None and b is not None and b > -80 and abs(a - b) > db]
    if apart:
        out.append('LEVEL ' + ' '.join(apart))
    if all(x is None or x < -80 for x in d['sines']) and any(x is not None and x > -40 for x in ref['sines']):
        out.append('SILENT')
    return out


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('file', nargs='?')
    parser.add_argument('--db', type=float, default=3.0)
    args = parser.parse_args()
    rows = read(open(args.file) if args.file else sys.stdin)
    for (name, engine, rate), d in sorted(rows.items()):
        found = flags(d, rows.get((name, engine, 48000.0)), rate, args.db)
        if found:
            print(name, engine, int(rate), ' '.join(found))


if __name__ == '__main__':
    main()
