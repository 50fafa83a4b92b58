#!/usr/bin/env python3
"""Every knob of every module panel with its read-out, one line each, for ovxDisplayProbe.

The skin descriptions (tools/skin/desc/panels) give a knob's range, default, law and value tip; the
panel's source (SonderixGen3/<module>_gui.cpp, or the panel class it derives from) gives the
parameter id the knob sets and the scale between them. A line:

    module xrc id scale min max default log | tip

with id -1 where no row of the panel's table names the knob (a knob the panel's own code drives).
    tools/review/display_table.py [--root DIR] | build/bin/ovxDisplayProbe --data build/bin/data
"""
import glob
import os
import re
import sys

root = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..'))
if '--root' in sys.argv:
    root = sys.argv[sys.argv.index('--root') + 1]

# Named ids: "constexpr int NAME = 190;" and "kA = 162, kB = 248;" wherever the product declares them.
named = {}
for path in glob.glob(os.path.join(root, 'SonderixGen3', '*')) + glob.glob(os.path.join(root, 'primitives', '**', '*.h'),
                                                                           recursive=True):
    if not path.endswith(('.h', '.cpp')):
        continue
    for m in re.finditer(r'\b(k\w+|OVX_PARAM_\w+)\s*=\s*(\d+)\b', open(path, errors='replace').read()):
        named.setdefault(m.group(1), int(m.group(2)))

ROW = re.compile(r'\{"(IDS_\w+)",\s*ovxGuiKind::Value,\s*(\w+)((?:,\s*[^,}]+){0,4})\}')


def rows_of(module):
    """The Value rows of a panel's source and of the sources its class derives from (by name)."""
    rows = {}
    sources = [os.path.join(root, 'SonderixGen3', module + '_gui.cpp')]
    text = open(sources[0], errors='replace').read() if os.path.exists(sources[0]) else ''
    # A panel built on a shared panel class (Snd3*Panel.h, *_gui.cpp of another module).
    for base in re.findall(r':\s*(?:public\s+)?(snd3\w+|\w+_gui)\(', text) + re.findall(r'public\s+(snd3\w+|\w+_gui)\b',
                                                                                   open(sources[0][:-4] + '.h', errors='replace').read()
                                                                                   if os.path.exists(sources[0][:-4] + '.h') else ''):
        for path in glob.glob(os.path.join(root, 'SonderixGen3', '*')):
            if path.endswith(('.cpp', '.h')) and re.search(r'\b' + base + r'::' + base + r'\(', open(path, errors='replace').read()):
                sources.append(path)
    for path in sources:
        if not os.path.exists(path):
            continue
        for m in ROW.finditer(open(path, errors='replace').read()):
            name, ident, rest = m.groups()
            pid = int(ident) if ident.isdigit() else named.get(ident, -1)
            scale = 1.0
            extra = [x.strip() for x in rest.split(',') if x.strip()]
            if len(extra) >= 4:
                scale = float(extra[3].rstrip('f'))
            rows.setdefault(name, (pid, scale))
    return rows


# Panels that build their rows and tips in code: the graphic equaliser's gain knobs (ids of its eight
# bands, the tip "%.1f dB (%.0f Hz)" of the band's gain and frequency).
BUILT_IN_CODE = {
    'fx_gr8': {('IDS_DB%d' % (n + 1)): (pid, 1.0, '%.1f dB') for n, pid in enumerate([12, 16, 65, 78, 84, 90, 96, 102])},
}


def number(body, key, default):
    m = re.search(r'\b' + key + r'\s+(-?[\d.]+)', body)
    return float(m.group(1)) if m else default


for skin in sorted(glob.glob(os.path.join(root, 'tools', 'skin', 'desc', 'panels', '*.skin'))):
    module = os.path.basename(skin)[:-5]
    rows = rows_of(module)
    for line in open(skin):
        m = re.search(r'\bknob\s+(IDS_\w+)\s*\{(.*)\}', line)
        if not m:
            continue
        name, body = m.groups()
        tip = re.search(r'ovxToolTip\s+"([^"]*)"', body)
        pid, scale = rows.get(name, (-1, 1.0))
        built = BUILT_IN_CODE.get(module, {}).get(name)
        if built:
            pid, scale, text = built
            tip = re.match(r'(.*)', text)
        lo, hi = number(body, 'fMin', 0.0), number(body, 'fMax', 1.0)
        print('%s %s %d %g %g %g %g %g | %s' % (module, name, pid, scale, lo, hi, number(body, 'fValue', lo),
                                              number(body, 'fLog', 0.0), tip.group(1) if tip else ''))
