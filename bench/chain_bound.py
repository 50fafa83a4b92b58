#!/usr/bin/env python3
"""How fast a block's own operations could possibly run on this machine.

Traces one processBlock of build/bin/module_trace under gdb, instruction by instruction, with the
address of every memory operand, and then schedules that trace on an ideal processor: every
instruction starts the moment its inputs are ready, with no limit on how many run at once, no
window, no port or front-end limit, no branch cost, and a value that went through memory (a
filter's state, a spilled register) back in the next instruction that reads it with no delay, as if
it had stayed in a register. What is left is the data flow of the operations themselves, each with
its own latency on the core it runs on, Zen 3 or Zen 5 (the arithmetic's, a load's from the
first-level cache, and a move or a conversion between the vector and the general registers, each
as measured on that core; anything the table does not know counts a cycle or nothing). --core
picks the table; by default the processor's family picks it (26 Zen 5, any other Zen 3).

Four figures a sample come of it, in cycles:
  - chain: how much later each output sample's store is ready than the one before, in the steady
    part of the block. A value carried from one sample to the next (a supply level, a filter's state,
    a feedback) makes this the latency of the longest such loop. No code that performs the same
    floating-point operations in the same order can run faster than this on this machine:
    reordering sums or products changes their rounding, and so the results.
  - written: the same chain with every value that went through memory within the block (a
    filter's history kept in its object, a feedback in a member) taken back at what the core's
    store and load take. Code with the same operations can keep such values in registers, so
    this is a figure of the code as it stands; the difference from chain is what its memory
    round trips add to the loop a sample waits on.
  - ports: the floating-point instructions of the code as it stands, spread over the core's four
    pipes (two adders, two multipliers, the divider on one of them). Packing more lanes into each
    instruction would lower it, so it is a figure of this code, not a bound.
  - window: the same trace on a model of the core that adds only its reorder buffer and dispatch
    width to the ideal machine (Zen 3's 256 entries six wide, Zen 5's 448 eight wide), a value
    stored and loaded again taking what the core's store and load take (still no port limit, no
    cache miss, no branch miss): how much of the measured time the window alone explains.
With --profile, where the chain's cycles come from (by function and source line), the chain as
written by line, the instructions a frame by function and line and by kind, the arithmetic by
function, what held retirement up on the windowed model, and the block's memory: the lines of 64
bytes it touches, and the accesses that miss a first-level cache of the core's size when the
block runs a second time (its own working set; a host's other work between blocks is not in it).
None of the four figures counts a miss. gdb steps a repeated string instruction (the rep movs of
a large memcpy) once for each repeat, so such a copy counts each repeat as an instruction.

  bench/chain_bound.py [--frames N] [--profile N] [--core zen3|zen5] NAME...
    NAME: a module of the catalogue, run as bench_modules runs it (real-time engine, its own channel
    count, default settings). Prints one row a name, in cycles a sample.
"""

import argparse
import collections
import os
import re
import shutil
import subprocess
import sys
import tempfile

try:
    import gdb  # noqa: F401  (inside gdb: the tracer)
    INSIDE_GDB = True
except ImportError:
    INSIDE_GDB = False

# ---------------------------------------------------------------------------------------------------
# Registers: every name folded onto the architectural register it is part of.
GPR64 = ["rax", "rbx", "rcx", "rdx", "rsi", "rdi", "rbp", "rsp"] + ["r%d" % i for i in range(8, 16)]
REG = {}
for r in GPR64:
    REG[r] = r
for full, e, w, b in [("rax", "eax", "ax", "al"), ("rbx", "ebx", "bx", "bl"), ("rcx", "ecx", "cx", "cl"),
                      ("rdx", "edx", "dx", "dl"), ("rsi", "esi", "si", "sil"), ("rdi", "edi", "di", "dil"),
                      ("rbp", "ebp", "bp", "bpl"), ("rsp", "esp", "sp", "spl")]:
    REG[e] = REG[w] = REG[b] = full
REG["ah"], REG["bh"], REG["ch"], REG["dh"] = "rax", "rbx", "rcx", "rdx"
for i in range(8, 16):
    for suffix in ("d", "w", "b"):
        REG["r%d%s" % (i, suffix)] = "r%d" % i
for i in range(32):
    for kind in ("xmm", "ymm", "zmm"):
        REG["%s%d" % (kind, i)] = "v%d" % i
SIZES = {"BYTE": 1, "WORD": 2, "DWORD": 4, "QWORD": 8, "TBYTE": 10, "XMMWORD": 16, "YMMWORD": 32, "ZMMWORD": 64}
MEM_RE = re.compile(r"^(?:(BYTE|WORD|DWORD|QWORD|TBYTE|XMMWORD|YMMWORD|ZMMWORD) PTR )?(?:[a-z]s:)?\[([^\]]*)\]")


def split_operands(text):
    out, depth, cur = [], 0, ""
    for ch in text:
        if ch in "[{":
            depth += 1
        elif ch in "]}":
            depth -= 1
        if ch == "," and depth == 0:
            out.append(cur.strip())
            cur = ""
        else:
            cur += ch
    if cur.strip():
        out.append(cur.strip())
    return out


PREFIXES = {"rep", "repz", "repnz", "repe", "repne", "lock", "bnd", "notrack", "data16", "cs", "ds", "es", "ss",
            "addr32"}


def parse_asm(asm):
    """(mnemonic, operands, memory operand index or -1, address terms) of one instruction."""
    asm = asm.split("#")[0].strip()
    words = asm.split(None, 1)
    while words and words[0] in PREFIXES and len(words) > 1:
        words = words[1].split(None, 1)
    mn = words[0] if words else "nop"
    ops = split_operands(words[1]) if len(words) > 1 else []
    mem_index, terms, size = -1, None, 0
    for i, op in enumerate(ops):
        m = MEM_RE.match(op)
        if m:
            mem_index, size = i, SIZES.get(m.group(1) or "", 0)
            terms = []
            for t in re.split(r"(?=[+-])", m.group(2).replace(" ", "")):
                if not t:
                    continue
                sign = -1 if t[0] == "-" else 1
                t = t.lstrip("+-")
                if "*" in t:
                    r, s = t.split("*")
                    terms.append((r, int(s, 0)))
                elif t in REG or t == "rip":
                    terms.append((t, 1))
                else:
                    terms.append((None, sign * int(t, 0)))
            break
    return mn, ops, mem_index, terms, size


# ---------------------------------------------------------------------------------------------------
# The tracer, run inside gdb: one line a step, "pc" or "pc address".
def source_of(pc):
    """The innermost function (inlined or not) an instruction belongs to, and its source line."""
    name = "?"
    try:
        block = gdb.block_for_pc(pc)
        while block is not None and block.function is None:
            block = block.superblock
        if block is not None:
            name = block.function.name
    except RuntimeError:
        pass
    line = gdb.find_pc_line(pc)
    where = "%s:%d" % (os.path.basename(line.symtab.filename), line.line) if line.symtab else "?"
    name = re.sub(r"\s+", "", re.sub(r"\(.*", "", name))
    return "%s|%s" % (name, where)


def trace_inside_gdb():
    out_path = os.environ["CHAIN_BOUND_TRACE"]
    limit = int(os.environ.get("CHAIN_BOUND_LIMIT", "3000000"))
    gdb.execute("set pagination off")
    gdb.execute("set disassembly-flavor intel")
    gdb.execute("set startup-with-shell off")
    gdb.execute("break traceBegin")
    gdb.execute("run", to_string=True)
    end = int(gdb.parse_and_eval("(long)&traceEnd"))
    arch = gdb.selected_frame().architecture()
    cache = {}
    steps = 0
    with open(out_path, "w") as out:
        while steps < limit:
            frame = gdb.selected_frame()
            pc = frame.pc()
            if pc == end:
                break
            info = cache.get(pc)
            if info is None:
                d = arch.disassemble(pc)[0]
                parsed = parse_asm(d["asm"])
                info = (d["asm"], d["length"], parsed)
                cache[pc] = info
                out.write("I %x %d %s %s\n" % (pc, d["length"], source_of(pc), d["asm"]))
            asm, length, (mn, ops, mem_index, terms, size) = info
            address = None
            if terms is not None and mn not in ("lea", "nop") and not mn.startswith("prefetch"):
                address = 0
                for r, s in terms:
                    if r is None:
                        address += s
                    elif r == "rip":
                        address += (pc + length) * s
                    else:
                        address += int(frame.read_register(REG[r] if r not in GPR64 else r)) * s
                address &= (1 << 64) - 1
            rsp = None
            if mn in ("push", "pop", "call", "ret"):
                rsp = int(frame.read_register("rsp"))
            elif mn == "leave":
                rsp = int(frame.read_register("rbp"))  # where leave pops rbp from
            out.write("%x%s%s\n" % (pc, " %x" % address if address is not None else "",
                                    " s%x" % rsp if rsp is not None else ""))
            gdb.execute("stepi", to_string=True)
            steps += 1
    gdb.execute("kill")


# ---------------------------------------------------------------------------------------------------
# The ideal schedule.
# Each core's latencies, as dependent chains measure them against integer additions (one cycle):
# a load's from the first-level cache (to a general register, to a vector one by an index in a
# general register), a value stored and loaded again at once (a float, an integer: Zen 5 hands an
# integer on nearly at once and a float in about nine cycles; `module_trace crossings` measures
# both) for the windowed machine and the chain as written, the reorder buffer and the dispatch
# width, the first-level data cache (its size and ways, with lines of 64 bytes), and every
# instruction's cycles in the table of latency().
# Zen 5 takes two cycles where Zen 3 takes one or three: its additions, its logic, blends,
# compares, shuffles and vector integer steps.
CORES = {
    "zen3": dict(load_gpr=4, load_vec=7, kept_vec=5, kept_gpr=5, window=256, dispatch=6, l1_kb=32, l1_ways=8,
                 add=3, hadd=4, fma=4, divs=10, divd=13, sqrts=14, sqrtd=20, rcp=3, simple=1, cvt=3,
                 lane_shuffle=1, cross_shuffle=1, pmul=3, move=3, to_int=6, extract=4),
    "zen5": dict(load_gpr=4, load_vec=6, kept_vec=9, kept_gpr=1, window=448, dispatch=8, l1_kb=48, l1_ways=12,
                 add=2, hadd=5, fma=4, divs=10, divd=13, sqrts=13, sqrtd=19, rcp=4, simple=2, cvt=3,
                 lane_shuffle=2, cross_shuffle=3, pmul=3, move=4, to_int=7, extract=6),
}
CORE = CORES["zen3"]  # main() sets the one asked for


def detect_core():
    """Zen 5 where the processor's family is 26, else Zen 3."""
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("cpu family"):
                    return "zen5" if line.split(":")[1].strip() == "26" else "zen3"
    except OSError:
        pass
    return "zen3"


UNARY = re.compile(r"^(mov|movabs|movzx|movsx|movsxd|lea|movaps|movups|movapd|movupd|movdqa|movdqu|movd|movq|"
                   r"movnt.*|cvt.*|sqrt.*|rcp.*|rsqrt.*|round.*|pshufd|pshuflw|pshufhw|.*broadcast.*|pmovzx.*|"
                   r"pmovsx.*|movmskp[sd]|pmovmskb|set.*|extractps|pextr.|extract.*|movshdup|movsldup|movddup|"
                   r"lddqu|popcnt|lzcnt|tzcnt|bsf|bsr|permilp[sd]|permq|permpd|pabs.)$")
COMPARE = re.compile(r"^(cmp|test|u?comis[sd]|ptest|bt)$")
ZERO_IDIOM = re.compile(r"^(xor|sub|pxor|xorps|xorpd|pcmpeq.|psub.)$")
WRITES_FLAGS = re.compile(r"^(add|sub|and|or|xor|inc|dec|neg|cmp|test|sh[lr]|sa[rl]|ro[lr]|imul|adc|sbb|bt|"
                          r"popcnt|lzcnt|tzcnt|bsf|bsr|u?comis[sd]|ptest)$")
VEX_SCALAR_UNARY = re.compile(r"^(sqrt|rcp|rsqrt|round)s[sd]$|^cvt.*s[sd]$|^cvtsi2s[sd].?$|^movs[sd]$")
READS_FLAGS = re.compile(r"^(cmov.*|set.*|adc|sbb)$")


def latency(m):
    """Latency of the register form on the chosen core (m without a VEX v)."""
    c = CORE
    table = [
        (r"^(add|sub|addsub)[sp][sd]$", c["add"]), (r"^mul[sp][sd]$", 3), (r"^h(add|sub)p[sd]$", c["hadd"]),
        (r"^fn?m(add|sub).*", c["fma"]),
        (r"^div[sp]s$", c["divs"]), (r"^div[sp]d$", c["divd"]), (r"^sqrt[sp]s$", c["sqrts"]),
        (r"^sqrt[sp]d$", c["sqrtd"]),
        (r"^r(cp|sqrt)[sp]s$", c["rcp"]), (r"^(min|max)[sp][sd]$", c["simple"]), (r"^cmp.*[sp][sd]$", c["simple"]),
        (r"^(and|andn|or|xor)p[sd]$", c["simple"]), (r"^(p?blend.*)$", c["simple"]), (r"^cvt.*", c["cvt"]),
        (r"^round.*", c["cvt"]),
        (r"^(perm2.128|permp[sd]|permq|permpd|extract.128|extracti.*|extractf.*)$", c["cross_shuffle"]),
        (r"^(shufp.|unpck.*|movhlps|movlhps|insertps|extractps|perm.*|.*broadcast.*|movs[lh]dup|movddup|"
         r"pshuf.*|punpck.*|pack.*|palignr|pinsr.|pextr.|extract.*|insert.*)$", c["lane_shuffle"]),
        (r"^(movss|movsd)$", c["simple"]), (r"^(movd|movq)$", 1),
        (r"^(mov|movaps|movups|movapd|movupd|movdqa|movdqu|movabs)$", 0),
        (r"^p(mul|madd).*", c["pmul"]), (r"^p.*", c["simple"]), (r"^(movmskp[sd])$", 1), (r"^u?comis[sd]$", 1),
        (r"^(imul|mul)$", 3), (r"^(div|idiv)$", 10), (r"^(bsf|bsr)$", 3),
    ]
    for pattern, cycles in table:
        if re.match(pattern, m):
            return cycles
    return 1


def crossing_latency(m, ops, mem_index, lat):
    """Latency of an instruction that moves a value between the vector and the general registers,
    as `module_trace crossings` measures them in dependent chains: on Zen 3 a move either way 3, a
    conversion to an integer register 6, a lane other than the lowest to a general register 4; on
    Zen 5 4, 7 and 6. A conversion from an integer register keeps the core's conversion: where it
    takes back a whole number cut from a float (a table's index), a rounding in the vector unit
    gives the same value as fast. Any other instruction keeps lat."""
    if re.match(r"^(cvtt?s[sd]2si)$", m):
        return CORE["to_int"]
    if mem_index >= 0:
        return lat
    kinds = {REG[o].startswith("v") for o in ops if o in REG}
    if len(kinds) < 2:
        return lat
    if m in ("movd", "movq"):
        return CORE["move"]
    if re.match(r"^(pextr.|extractps)$", m):
        return CORE["extract"]
    return lat


def fp_class(m):
    if re.match(r"^(add|sub|addsub|hadd|hsub)[sp][sd]$", m) or re.match(r"^h(add|sub)p[sd]$", m):
        return "add"
    if re.match(r"^(mul[sp][sd]|fn?m(add|sub).*)$", m):
        return "mul"
    if re.match(r"^(div|sqrt)[sp][sd]$", m):
        return "div"
    return None


DIV_BUSY = {"divss": 3, "divps": 3, "divsd": 4, "divpd": 4, "sqrtss": 5, "sqrtps": 5, "sqrtsd": 8, "sqrtpd": 8}


def regs_of(op):
    """Registers an operand reads as a value (a plain register), and as an address."""
    if op in REG:
        return [REG[op]], []
    m = MEM_RE.match(op)
    if m:
        return [], [REG[t] for t in re.findall(r"[a-z][a-z0-9]*", m.group(2)) if t in REG]
    return [], []


class Schedule:
    """Every value is a (time it is ready, index of the instruction that made it) pair; every
    instruction keeps the input that made it wait longest, so the chain can be walked back."""

    NOTHING = (0, -1)

    def __init__(self, output, frames, kept=False):
        self.kept = kept   # a value that went through memory costs its store and load again
        self.reg = {}      # register -> value
        self.mem = {}      # byte address -> value stored there
        self.made = []     # per instruction: (time its result is ready, its critical input's maker, pc,
        #                    (maker, extra cycles) of every input, latency)
        self.pending = []  # the inputs of the instruction being read
        self.output = output
        self.frames = frames
        self.output_ready = [self.NOTHING] * frames
        self.count = {"add": 0, "mul": 0, "div": 0, "div_busy": 0, "fp": 0, "all": 0}
        self.unknown = {}
        self.fp_at = {}    # (pc, "add" / "mul" / "div") -> how often it ran
        self.forms = {}    # mnemonic, with "load" or "store" for a memory operand -> how often it ran
        self.runs_at = {}  # pc -> how often it ran
        self.accesses = []  # (pc, first byte, last byte) of every memory operand, in order

    def ready(self, regs):
        values = [self.reg.get(r, self.NOTHING) for r in regs]
        self.pending += [(v[1], 0) for v in values if v[1] >= 0]
        return max(values + [self.NOTHING])

    def load(self, address, size, address_ready, vector):
        span = range(address, address + max(size, 1))
        stored = [self.mem[a] for a in span if a in self.mem]
        kept = CORE["kept_vec" if vector else "kept_gpr"]
        self.pending += [(v[1], kept) for v in stored if v[1] >= 0]
        if stored and len(stored) == len(span):
            # Went through memory within the block: as if kept in a register for the chain, at
            # what the core's store and load take for the chain as written.
            value = max(stored)
            return (value[0] + kept, value[1]) if self.kept else value
        cycles = CORE["load_vec"] if vector else CORE["load_gpr"]
        self.pending.append((address_ready[1], cycles))
        return max(stored + [(address_ready[0] + cycles, address_ready[1])])

    def store(self, address, size, value):
        for a in range(address, address + max(size, 1)):
            self.mem[a] = value
        for a in range(address, address + max(size, 1), 4):  # a vector store writes several samples
            if self.output[0] <= a < self.output[0] + 4 * self.frames:
                self.output_ready[(a - self.output[0]) // 4] = value

    def make(self, pc, start, lat):
        """The instruction's result: ready lat after its latest input."""
        self.made.append((start[0] + lat, start[1], pc, tuple(self.pending), lat))
        self.pending = []
        return (start[0] + lat, len(self.made) - 1)

    def step(self, pc, mn, ops, mem_index, size, address, rsp):
        """One instruction; every instruction leaves one entry in `made`, as in the reorder buffer."""
        if address is not None:
            self.accesses.append((pc, address, address + max(size, 1) - 1))
        self.pending = []
        count = len(self.made)
        self.step_values(pc, mn, ops, mem_index, size, address, rsp)
        if len(self.made) == count:
            if mn.startswith("j") and mn != "jmp":
                self.ready(["flags"])  # a branch retires once its condition is known
            self.made.append((0, -1, pc, tuple(self.pending), 1))

    def step_values(self, pc, mn, ops, mem_index, size, address, rsp):
        self.count["all"] += 1
        form = mn + ("" if mem_index < 0 or mn == "lea" else
                     (" store" if mem_index == 0 and mn not in ("cmp", "test") else " load"))
        self.forms[form] = self.forms.get(form, 0) + 1
        self.runs_at[pc] = self.runs_at.get(pc, 0) + 1
        vex = mn.startswith("v") and mn not in ("vzeroupper", "vzeroall")
        m = mn[1:] if vex else mn
        if m in ("nop", "endbr64", "vzeroupper", "vzeroall", "lfence", "pause", "jmp", "ret") or m.startswith("j") \
                or m.startswith("prefetch"):
            return
        if m == "call":
            self.store(rsp - 8, 8, self.NOTHING)
            return
        if m == "push":
            self.store(rsp - 8, 8, self.ready(regs_of(ops[0])[0]))
            return
        if m == "pop":
            self.reg[REG[ops[0]]] = self.load(rsp, 8, self.NOTHING, False)
            return
        if m == "leave":
            self.reg["rbp"] = self.load(rsp, 8, self.NOTHING, False)
            return
        if m in ("cdq", "cqo", "cdqe", "cwde", "cltq", "cwd"):
            self.reg["rdx" if m in ("cdq", "cqo", "cwd") else "rax"] = self.make(pc, self.ready(["rax"]), 1)
            return
        fp = fp_class(m)
        vector_dest = bool(ops) and ops[0] in REG and REG[ops[0]].startswith("v")
        lat = crossing_latency(m, ops, mem_index, latency(m))
        if fp:
            self.count[fp] += 1
            self.count["div_busy"] += DIV_BUSY.get(m, 0)
            self.fp_at[(pc, fp)] = self.fp_at.get((pc, fp), 0) + 1
        if vector_dest or (ops and any(o in REG and REG[o].startswith("v") for o in ops)):
            if not re.match(r"^(mov|movaps|movups|movapd|movupd|movdqa|movdqu|movss|movsd|movd|movq)$", m):
                self.count["fp"] += 1

        if ZERO_IDIOM.match(m) and len(ops) >= 2 and mem_index < 0 and len(set(ops[-2:] if not vex else ops[1:])) == 1:
            self.reg[REG[ops[0]]] = self.NOTHING
            return

        # Which operands are read as values, and which one is written.
        n = len([o for o in ops if not re.match(r"^-?(0x)?[0-9a-f]+$", o)])
        if COMPARE.match(m):
            dest, sources = None, list(range(len(ops)))
        elif m.startswith("fm") or m.startswith("fnm"):
            dest, sources = 0, list(range(len(ops)))
        elif vex and n >= 3 and VEX_SCALAR_UNARY.match(m):
            dest, sources = 0, list(range(2, len(ops)))  # the first source only fills the upper lanes
        elif vex and n >= 3:
            dest, sources = 0, list(range(1, len(ops)))
        elif UNARY.match(m) or m in ("movss", "movsd") or (vex and n <= 2) or (m == "imul" and n == 3):
            dest, sources = 0, list(range(1, len(ops)))
        elif len(ops) == 0:
            self.unknown[mn] = self.unknown.get(mn, 0) + 1
            return
        else:
            dest, sources = 0, list(range(len(ops)))  # two-operand form: the destination is read too
        if m.startswith("blendv") and not vex:
            ops = ops + ["xmm0"]
            sources.append(len(ops) - 1)

        address_ready = self.NOTHING
        if mem_index >= 0:
            address_ready = self.ready(regs_of(ops[mem_index])[1])
        if m == "lea":
            self.reg[REG[ops[0]]] = self.make(pc, self.ready(regs_of(ops[1])[1]), 1)
            return

        start = self.NOTHING
        for i in sources:
            if i == mem_index:
                if address is not None:
                    start = max(start, self.load(address, size, address_ready, vector_dest))
            elif ops[i] in REG:
                start = max(start, self.ready([REG[ops[i]]]))
        if READS_FLAGS.match(m):
            start = max(start, self.ready(["flags"]))
        if m in ("mul", "imul", "div", "idiv") and len(ops) == 1:
            start = max(start, self.ready(["rax", "rdx"]))
        if dest is not None and dest == mem_index and (UNARY.match(m) or m in ("movss", "movsd")):
            lat = 0  # a store
        result = self.make(pc, start, lat)
        if WRITES_FLAGS.match(m):
            self.reg["flags"] = result
        if dest is None:
            return
        if dest == mem_index:
            if address is not None:
                self.store(address, size or 8, result)
        elif ops[dest] in REG:
            self.reg[REG[ops[dest]]] = result
            if m in ("mul", "imul", "div", "idiv") and len(ops) == 1:
                self.reg["rax"] = self.reg["rdx"] = result
        if m == "xchg" and len(ops) == 2 and ops[1] in REG:
            self.reg[REG[ops[1]]] = result

    def windowed(self):
        """The same instructions on a machine with the core's window and dispatch width (and still no
        port limit): its cycles for the whole block, and the cycles each instruction held up
        retirement, by pc."""
        count = len(self.made)
        complete, retire = [0] * count, [0] * count
        cycle, slots, retired = 0, 0, 0
        held = {}
        window, dispatch = CORE["window"], CORE["dispatch"]
        for i, (_, _, pc, deps, lat) in enumerate(self.made):
            earliest = retire[i - window] + 1 if i >= window else 0
            if earliest > cycle:
                cycle, slots = earliest, 0
            if slots == dispatch:
                cycle, slots = cycle + 1, 0
            slots += 1
            start = cycle + 1
            for producer, extra in deps:
                start = max(start, (complete[producer] if producer >= 0 else cycle) + extra)
            complete[i] = start + lat
            retire[i] = max(retired, complete[i])
            held[pc] = held.get(pc, 0) + retire[i] - retired
            retired = retire[i]
        return retired, held

    def chain_by_source(self, since, until):
        """Walks the chain back from the value ready at `until` to where it passes `since`: the
        cycles each instruction adds to it, by where the instruction comes from."""
        cycles = {}
        at = until[1]
        while at >= 0:
            when, before, pc = self.made[at][:3]
            if when <= since[0]:
                break
            earlier = self.made[before][0] if before >= 0 else 0
            cycles[pc] = cycles.get(pc, 0) + when - max(earlier, since[0])
            at = before
        return cycles

def analyse(trace_path, output, frames, kept=False):
    code, source = {}, {}
    schedule = Schedule(output, frames, kept)
    with open(trace_path) as f:
        for line in f:
            if line.startswith("I "):
                _, pc, length, where, asm = line.rstrip("\n").split(" ", 4)
                code[int(pc, 16)] = parse_asm(asm)
                source[int(pc, 16)] = where
                continue
            parts = line.split()
            pc = int(parts[0], 16)
            address = rsp = None
            for p in parts[1:]:
                if p.startswith("s"):
                    rsp = int(p[1:], 16)
                else:
                    address = int(p, 16)
            mn, ops, mem_index, terms, size = code[pc]
            schedule.step(pc, mn, ops, mem_index, size, address, rsp)
    return schedule, source


def run_one(name, frames, binary):
    with tempfile.TemporaryDirectory() as tmp:
        trace_path = os.path.join(tmp, "trace")
        env = dict(os.environ, CHAIN_BOUND_TRACE=trace_path)
        result = subprocess.run(["gdb", "-q", "-batch", "-nx", "-x", os.path.abspath(__file__), "--args", binary,
                                 "module", name, str(frames)],
                                env=env, capture_output=True, text=True)
        m = re.search(r"output (0x[0-9a-f]+) (\d+)", result.stdout)
        if not m or not os.path.exists(trace_path):
            sys.exit("%s: no trace\n%s\n%s" % (name, result.stdout[-2000:], result.stderr[-2000:]))
        output = (int(m.group(1), 16),)
        return analyse(trace_path, output, frames), analyse(trace_path, output, frames, kept=True)


def first_level(accesses):
    """The 64-byte lines a block touches, and the accesses that miss a first-level cache of the
    core's size and ways (least recently used out) when the block runs a second time after the
    first: the misses its own working set makes, by pc."""
    ways = CORE["l1_ways"]
    sets = [collections.OrderedDict() for _ in range(CORE["l1_kb"] * 1024 // 64 // ways)]
    misses, lines = {}, set()
    for second in (False, True):
        for pc, first, last in accesses:
            for line in range(first >> 6, (last >> 6) + 1):
                lines.add(line)
                held = sets[line % len(sets)]
                if line in held:
                    held.move_to_end(line)
                    continue
                held[line] = True
                if len(held) > ways:
                    held.popitem(last=False)
                if second:
                    misses[pc] = misses.get(pc, 0) + 1
    return len(lines), misses


def print_profile(schedule, source, since, until, samples, frames, top):
    """Where the chain's cycles come from, a sample: by function (inlined ones by their own name),
    then by source line."""
    cycles = schedule.chain_by_source(since, until)
    for title, key in (("function", lambda where: where.split("|")[0]), ("line", lambda where: where.split("|")[1])):
        total = {}
        for pc, c in cycles.items():
            k = key(source.get(pc, "?|?"))
            total[k] = total.get(k, 0) + c
        print("  chain by %s (cycles a sample):" % title)
        for k, c in sorted(total.items(), key=lambda kv: -kv[1])[:top]:
            print("    %7.1f  %s" % (c / samples, k))
    ops = {}
    for (pc, kind), count in schedule.fp_at.items():
        name, line = source.get(pc, "?|?").split("|")
        k = name or line
        ops.setdefault(k, {"add": 0, "mul": 0, "div": 0})[kind] += count
    runs = {}
    for pc, count in schedule.runs_at.items():
        name, line = source.get(pc, "?|?").split("|")
        k = "%s, %s" % (name or "?", line)
        runs[k] = runs.get(k, 0) + count
    print("  instructions a frame, by function and line:")
    for k, c in sorted(runs.items(), key=lambda kv: -kv[1])[:top]:
        print("    %7.1f  %s" % (c / frames, k))
    print("  instructions a frame, by kind:")
    for k, c in sorted(schedule.forms.items(), key=lambda kv: -kv[1])[:2 * top]:
        print("    %7.1f  %s" % (c / frames, k))
    print("  floating-point additions, multiplications and divisions a frame, by function:")
    for k, c in sorted(ops.items(), key=lambda kv: -(kv[1]["add"] + kv[1]["mul"]))[:top]:
        print("    %7.1f %7.1f %7.1f  %s" % (c["add"] / frames, c["mul"] / frames, c["div"] / frames, k))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--frames", type=int, default=64)
    parser.add_argument("--profile", type=int, default=0, metavar="N",
                        help="also print the N functions and lines that add most to the chain")
    parser.add_argument("--binary", default="build/bin/module_trace")
    parser.add_argument("--core", choices=sorted(CORES), default=detect_core(),
                        help="whose latencies to schedule with (by default this processor's)")
    parser.add_argument("names", nargs="+")
    args = parser.parse_args()
    global CORE
    CORE = CORES[args.core]
    if shutil.which("gdb") is None:
        sys.exit("chain_bound.py traces under gdb: install the Debian package gdb")
    if not os.path.exists(args.binary):
        sys.exit("no %s: build the target module_trace first" % args.binary)
    print("%-26s %9s %9s %9s %9s %9s %9s %9s %9s" % ("module", "instr", "fp ops", "adds", "muls", "chain",
                                                     "written", "ports", "window"))
    for name in args.names:
        (s, source), (w, _) = run_one(name, args.frames, args.binary)
        n = args.frames
        ready = s.output_ready
        first = n // 4
        samples = n - 1 - first
        chain = (ready[n - 1][0] - ready[first][0]) / float(samples)
        written = (w.output_ready[n - 1][0] - w.output_ready[first][0]) / float(samples)
        ports = max(s.count["add"] / 2.0, (s.count["mul"] + s.count["div"]) / 2.0, s.count["div_busy"],
                    s.count["fp"] / 4.0) / n  # of this code, see above
        cycles, held = s.windowed()
        print("%-26s %9.0f %9.0f %9.0f %9.0f %9.0f %9.0f %9.0f %9.0f" % (
            name, s.count["all"] / n, s.count["fp"] / n, s.count["add"] / n, s.count["mul"] / n, chain, written,
            ports, cycles / n))
        if args.profile:
            print_profile(s, source, ready[first], ready[n - 1], samples, n, args.profile)
            # Where the chain as written waits on values kept in memory: by the line that loads them.
            extra = {}
            for pc, c in w.chain_by_source(w.output_ready[first], w.output_ready[n - 1]).items():
                line = source.get(pc, "?|?").split("|")[1]
                extra[line] = extra.get(line, 0) + c
            print("  the chain as written, by line (cycles a sample):")
            for k, c in sorted(extra.items(), key=lambda kv: -kv[1])[:args.profile]:
                print("    %7.1f  %s" % (c / samples, k))
            for title, part in (("function", 0), ("line", 1)):
                total = {}
                for pc, c in held.items():
                    where = source.get(pc, "?|?").split("|")
                    k = where[part] or where[1]
                    total[k] = total.get(k, 0) + c
                print("  on the windowed machine, cycles a frame that retirement waited, by %s:" % title)
                for k, c in sorted(total.items(), key=lambda kv: -kv[1])[:args.profile]:
                    print("    %7.1f  %s" % (c / n, k))
            lines, misses = first_level(s.accesses)
            by_line = {}
            for pc, c in misses.items():
                k = source.get(pc, "?|?").replace("|", ", ")
                by_line[k] = by_line.get(k, 0) + c
            print("  memory: %d lines (%.1f KB) touched; first-level misses a frame with the block run again "
                  "(%d KB, %d ways): %.1f, by function and line:" % (
                      lines, lines / 16.0, CORE["l1_kb"], CORE["l1_ways"], sum(misses.values()) / n))
            for k, c in sorted(by_line.items(), key=lambda kv: -kv[1])[:args.profile]:
                print("    %7.2f  %s" % (c / n, k))
        if s.unknown:
            print("  (not scheduled: %s)" % ", ".join(sorted(s.unknown)), file=sys.stderr)
        sys.stdout.flush()


if INSIDE_GDB:
    trace_inside_gdb()
elif __name__ == "__main__":
    main()
