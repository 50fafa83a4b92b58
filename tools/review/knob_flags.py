#!/usr/bin/env python3
# Reads ovxKnobProbe's lines (files given, or stdin) and lists the moves that cross a limit: a peak
# more than 12 dB over both steady peaks, power above 10 kHz more than 30 dB over steady, a 5 ms
# hole more than 20 dB under the quieter steady level, output not
# finite or not within 1 dB of the held knob's level 1 s after the last set, and the two engines'
# figures for the same move more than 10 dB apart where either lies above steady (a quieter move
# after a step down differs only by when each engine's step lands).
import re, sys, fileinput
move = re.compile(r'^(\S+) (RT|MD) (.+?) block (\d+) (step|sweep) \| peak (\S+) (\S+) \| hf (\S+) (\S+) \| settle (\S+)(?: \| dip (\S+) (\S+))?(.*)$')
steady = re.compile(r'^(\S+) (RT|MD) (.+?) steady low (\S+)/(\S+)/(\S+) high (\S+)/(\S+)/(\S+)')
moves, held = {}, {}
for line in fileinput.input():
    m = move.match(line)
    if m:
        mod, eng, knob, block, way = m.group(1, 2, 3, 4, 5)
        v = [float(x) for x in m.group(6, 7, 8, 9, 10)] + [float(x or 0) for x in m.group(11, 12)]
        moves[(mod, knob, block, way, eng)] = (v, 'not-finite' in m.group(13))
        continue
    s = steady.match(line)
    if s:
        held[(s.group(1), s.group(3), s.group(2))] = [float(x) for x in s.group(4, 5, 6, 7, 8, 9)]
for (mod, knob, block, way, eng), (v, nonfinite) in sorted(moves.items()):
    why = []
    for i, which in ((0, 'there'), (1, 'back')):
        if v[i] > 12: why.append(f'peak-{which} {v[i]:+.1f}')
        if v[2 + i] > 30: why.append(f'hf-{which} {v[2 + i]:+.1f}')
        if v[5 + i] < -20: why.append(f'dip-{which} {v[5 + i]:+.1f}')
    if nonfinite: why.append('not finite')
    elif abs(v[4]) > 1:
        low = held.get((mod, knob, eng), [None] * 6)[1]
        why.append(f'unsettled {v[4]:+.2f} (held low level {low} dBFS)')
    if eng == 'MD' and (mod, knob, block, way, 'RT') in moves:
        r = moves[(mod, knob, block, way, 'RT')][0]
        for i, name in ((0, 'peak-there'), (1, 'peak-back')):
            if abs(r[i] - v[i]) > 10 and max(r[i], v[i]) > 0: why.append(f'engines {name} RT {r[i]:+.1f} MD {v[i]:+.1f}')
        for i, name in ((2, 'hf-there'), (3, 'hf-back')):
            if abs(r[i] - v[i]) > 10 and max(r[i], v[i]) > 10: why.append(f'engines {name} RT {r[i]:+.1f} MD {v[i]:+.1f}')
    if why:
        print(f'{mod} {eng} {knob} block {block} {way}: ' + '; '.join(why))
