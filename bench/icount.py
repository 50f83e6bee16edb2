#!/usr/bin/env python3
"""Exact i386 instruction counts of the benchmarks' operations.

Runs fw_bench under qemu's user-mode emulator with its translation and
execution log (-d in_asm,exec,nochain) read through a pipe, and counts the
guest instructions of each operation:

  - an *operation* is a call of a function whose name starts with
    "bench_op_": every instruction the calling thread executes from the
    function's entry until it returns, callees included;
  - a *pass* is the span between two calls of a function whose name starts
    with "bench_mark_" on the same thread: everything that thread executes
    from one call to the next (a loop's pass, for example).

Each instruction is charged to the folder whose code it is, through the
link map: firmware (core, platform, hostif, whal, wal, wlan, sched, ...),
stand-in (kora, rootpd), model (hw, and hostlink: the wire to the host) or
other (the benchmark, the host peer).  Library code (the C and C++ libraries, inline template code
emitted in a shared section) is charged to whoever called it, through a
shadow call stack per thread, so a memcpy the model makes is the model's.
So is stand-in code that the model calls (the bus map that resolves the
addresses of its DMA, the interrupt lines it raises): on the target the
hardware does that work itself.

Per operation it prints the number of calls seen and, for the median call
(the first two calls of each are left out: they bind symbols and fill
caches), firmware, stand-in, model, other and total; then the mean total
over the same calls.  The counts do not depend on the machine's load.

    python3 bench/icount.py                      # every operation with a goal
    python3 bench/icount.py 'BM_WlanLog.*'       # chosen benchmarks
    python3 bench/icount.py --exe build/bench/fw_bench --min-time 0.02 'BM_Hif.*'

The map comes from the link (-Wl,-Map, beside the executable).  Goals (an
operation against its plain alternative, or against a fixed figure) are
checked at the end when both sides ran.
"""

import argparse
import bisect
import os
import re
import statistics
import subprocess
import sys
import tempfile
import threading

CATS = ("firmware", "stand-in", "model", "other")
FIRMWARE_LIBS = {"core", "platform", "hostif", "whal", "wal", "wlan", "sched", "phy", "ftm", "pcie_radio",
                 "aon", "ext_radio",
                 # the PCIe-radio image's layers and the common ones it links
                 "pcie_platform", "pcie_whal", "pcie_wal", "pcie_wlan", "pcie_phyrf", "platform_common",
                 "hostif_ce"}
STANDIN_LIBS = {"kora", "rootpd"}
MODEL_LIBS = {"hw", "hostlink"}  # the hardware model and the wire to the host
INHERIT = -1
STANDIN = 1
MODEL = 2
OTHER = 3

# (name, operation, alternative or None, factor, what the goal says).  With
# an alternative: operation * factor <= alternative (factor 20: twenty
# times fewer).  Without: the columns named by "cols" of the operation stay
# under factor instructions.
GOALS = [
    ("log call, 0 arguments", "log0", "snprintf0", 20, None),
    ("log call, 9 arguments", "log9", "snprintf9", 20, None),
    ("WMI command dispatch, log on", "wmi_dispatch_log_on", None, 2000, ("firmware", "stand-in")),
    ("WMI event alloc and send", "wmi_event_alloc_send", None, 2000, ("firmware", "stand-in")),
    ("copy engines up, 2 KB messages", "ce_up_2k", "memcpy_2k", 0.5, "bandwidth"),
    ("copy engines down, 2 KB messages", "ce_down_2k", "memcpy_2k", 0.5, "bandwidth"),
    ("thread loop pass, one bit", "loop_pass_1bit", "plain_pass_1bit", 1 / 3, None),
    ("baseband command through its frame", "hca_bb_cmd", "hca_bb_direct", 1 / 8, None),
    ("two transceiver commands, frames", "hca_trx_pair", "hca_trx_direct_pair", 1 / 2, None),
    ("baseband stub, range routing", "hca_stub_bb_range", "hca_op_direct", 1 / 40, None),
    ("transceiver stub, table routing", "hca_stub_trx_table", "hca_op_direct", 1 / 40, None),
    ("board-data stub, first half", "hca_stub_bdf_low", "hca_op_direct", 1 / 40, None),
    ("board-data stub, second half", "hca_stub_bdf_high", "hca_op_direct", 1 / 40, None),
    ("16 PPDUs completed, no send-N", "complete_seq_ppdus", "complete_seq_ppdus_sendn", 1, None),
    # fw_bench_ext: an IPC ring entry on rows the attached build's set-up
    # wrote costs the model what it costs between two integrated chips.
    ("IPC entry, attached to integrated chip", "ipc_entry_ext_to_int", "ipc_entry_int_to_int", 0.95, None),
    ("IPC entry, integrated to attached chip", "ipc_entry_int_to_ext", "ipc_entry_int_to_int", 0.95, None),
    # fw_bench_ext: the attached chip's firmware takes an inter-chip
    # message (its engine's route, the doorbell handler) for what an
    # integrated chip's does.
    ("message received by the attached chip", "mlo_msg_recv_ext", "mlo_msg_recv_int", 0.95, None),
    # fw_bench and fw_bench_ext: an inter-chip message's send and its
    # receive work on the kept checked copy of the channel's ring record,
    # with no bus address translated (the model's doorbell registers are
    # the model's).
    ("inter-chip send, integrated build", "mlo_msg_int_send", None, 1500, ("firmware", "stand-in")),
    ("inter-chip send, attached build", "mlo_msg_ext_send", None, 1500, ("firmware", "stand-in")),
    ("inter-chip receive, integrated build", "mlo_msg_int_receive", None, 2200, ("firmware", "stand-in")),
    ("inter-chip receive, attached build", "mlo_msg_ext_receive", None, 2200, ("firmware", "stand-in")),
]
DEFAULT_FILTER = "BM_WlanLog[09]|BM_Snprintf|BM_WmiDispatchCmdLogOn|BM_WmiPlainSwitch|BM_WmiEventAllocSend$|" \
                 "BM_CeMove|BM_Memcpy2K|BM_WlanLoopPass1Bit|BM_PlainBitMaskPass1Bit|BM_HcaBb|BM_HcaTrx|" \
                 "BM_TxComplSeqPpdus(SendN)?/ppdus:16$"


def folder_category(member):
    """Category of an input file of the link map, or INHERIT."""
    m = re.search(r"lib([A-Za-z0-9_]+)\.a\(", member)
    if m:
        lib = m.group(1)
        if lib in FIRMWARE_LIBS:
            return 0
        if lib in STANDIN_LIBS:
            return 1
        if lib in MODEL_LIBS:
            return 2
        if lib in ("fwhost",):
            return OTHER
        return INHERIT
    if "CMakeFiles/" in member and member.endswith(".o"):
        return OTHER  # the benchmark's own objects
    return INHERIT


def shared_section(name):
    """True for sections of code emitted in several objects (inline and
    template functions): the caller pays for those."""
    if name == ".text":
        return False
    for p in (".text.unlikely", ".text.hot", ".text.startup", ".text.exit"):
        if name == p:
            return False
    return True


def read_map(path):
    """Sorted (start, end, category) of every .text input section."""
    ranges = []
    pending = None
    with open(path, errors="replace") as f:
        for line in f:
            if line.startswith("Discarded input sections"):
                pending = None
                # Discarded sections come first in GNU ld's map; they have no address.
                continue
            if pending is not None:
                parts = line.split()
                pending_name = pending
                pending = None
                if len(parts) >= 3 and parts[0].startswith("0x") and parts[1].startswith("0x"):
                    add_range(ranges, pending_name, parts[0], parts[1], " ".join(parts[2:]))
                continue
            if not line.startswith(" .text"):
                continue
            parts = line.split()
            if len(parts) == 1:
                pending = parts[0]
                continue
            if len(parts) >= 4 and parts[1].startswith("0x") and parts[2].startswith("0x"):
                add_range(ranges, parts[0], parts[1], parts[2], " ".join(parts[3:]))
    ranges.sort()
    return ranges


def add_range(ranges, name, addr, size, member):
    start = int(addr, 16)
    n = int(size, 16)
    if start == 0 or n == 0:
        return
    cat = INHERIT if shared_section(name) else folder_category(member)
    ranges.append((start, start + n, cat))


def read_symbols(exe):
    """Entry address of every bench_op_ and bench_mark_ function, and of main."""
    out = subprocess.run(["nm", "-C", "--defined-only", exe], capture_output=True, text=True, check=True).stdout
    ops, marks, main = {}, {}, None
    for line in out.splitlines():
        parts = line.split(None, 2)
        if len(parts) != 3 or parts[1] not in "tTwW":
            continue
        addr, sym = int(parts[0], 16), parts[2]
        if sym == "main":
            main = addr
            continue
        # The function's own name, not one in its template arguments or
        # the name of a function that contains it.
        m = re.search(r"(?:^|::)bench_(op|mark)_(\w+)\((?:[^()]|\([^()]*\))*\)$", sym)
        if m:
            (ops if m.group(1) == "op" else marks)[addr] = m.group(2)
    return ops, marks, main


def function_starts(exe):
    """Entry address of every function symbol."""
    out = subprocess.run(["nm", "--defined-only", exe], capture_output=True, text=True, check=True).stdout
    starts = set()
    for line in out.splitlines():
        parts = line.split(None, 2)
        if len(parts) == 3 and parts[1] in "tTwW":
            starts.add(int(parts[0], 16))
    return starts


def is_pie(exe):
    with open(exe, "rb") as f:
        hdr = f.read(18)
    return hdr[16] == 3  # ET_DYN


class Thread:
    __slots__ = ("stack", "ctx", "ops", "marks", "ret_to")

    def __init__(self):
        self.stack = []      # (return address, context of the caller)
        self.ctx = OTHER
        self.ops = []        # [name, depth, counts]
        self.marks = {}      # name -> counts of the running pass
        self.ret_to = None   # return address just popped, checked at the next block


class Counter:
    def __init__(self, ranges, ops, marks, bias):
        self.starts = [r[0] for r in ranges]
        self.ranges = ranges
        self.bias = bias
        self.ops = {a + bias: n for a, n in ops.items()}
        self.marks = {a + bias: n for a, n in marks.items()}
        self.results = {}    # name -> list of counts
        self.threads = {}
        self.tbs = {}        # pc -> (insns, kind, next_pc, category) of the latest translation
        self.bound = {}      # host code pointer -> the same
        self.cat_cache = {}
        self.watch = None    # operation whose instructions are also counted per function
        self.by_function = {}
        self.by_block = {}      # (function, pc) -> instructions within the watched operation
        self.entries = {}    # function -> calls of it within the watched operation
        self.fn_starts = set()  # entry addresses of every function (for the calls column)

    def category(self, pc):
        c = self.cat_cache.get(pc)
        if c is not None:
            return c
        a = pc - self.bias
        i = bisect.bisect_right(self.starts, a) - 1
        c = INHERIT
        if i >= 0:
            s, e, cat = self.ranges[i]
            if s <= a < e:
                c = cat
        self.cat_cache[pc] = c
        return c

    def translated(self, pc, insns, kind, next_pc):
        self.tbs[pc] = (insns, kind, next_pc, self.category(pc))

    def executed(self, cpu, host, pc, sym=None):
        tb = self.bound.get(host)
        if tb is None or tb[4] != pc:
            t = self.tbs.get(pc)
            if t is None:
                return
            tb = t + (pc,)
            self.bound[host] = tb
        insns, kind, next_pc, cat, _ = tb
        th = self.threads.get(cpu)
        if th is None:
            th = self.threads[cpu] = Thread()
        if th.ret_to is not None:
            if pc != th.ret_to:
                # A return that went elsewhere (longjmp, a new thread on a
                # reused emulator cpu): unwind to a frame that matches.
                for k in range(len(th.stack) - 1, -1, -1):
                    if th.stack[k][0] == pc:
                        del th.stack[k:]
                        break
                self.end_ops(th)
            th.ret_to = None
        if cat != INHERIT and not (cat == STANDIN and th.ctx == MODEL):
            th.ctx = cat
        ctx = th.ctx
        name = self.ops.get(pc)
        if name is not None:
            th.ops.append([name, len(th.stack), [0, 0, 0, 0]])
        name = self.marks.get(pc)
        if name is not None:
            done = th.marks.get(name)
            if done is not None:
                self.results.setdefault(name, []).append(done)
            th.marks[name] = [0, 0, 0, 0]
        for op in th.ops:
            op[2][ctx] += insns
            if op[0] == self.watch and sym is not None:
                self.by_function[sym] = self.by_function.get(sym, 0) + insns
                self.by_block[(sym, pc)] = self.by_block.get((sym, pc), 0) + insns
                if pc in self.fn_starts:
                    self.entries[sym] = self.entries.get(sym, 0) + 1
        for mname, counts in th.marks.items():
            counts[ctx] += insns
            if mname == self.watch and sym is not None:
                self.by_function[sym] = self.by_function.get(sym, 0) + insns
                self.by_block[(sym, pc)] = self.by_block.get((sym, pc), 0) + insns
                if pc in self.fn_starts:
                    self.entries[sym] = self.entries.get(sym, 0) + 1
        if kind == 1:
            th.stack.append((next_pc, ctx))
            if len(th.stack) > 100000:
                del th.stack[:50000]
        elif kind == 2:
            if th.stack:
                ret_to, th.ctx = th.stack.pop()
                th.ret_to = ret_to
            self.end_ops(th)

    def end_ops(self, th):
        while th.ops and len(th.stack) < th.ops[-1][1]:
            name, _, counts = th.ops.pop()
            self.results.setdefault(name, []).append(counts)


def parse(stream, counter_factory):
    counter = None
    pending_tb = []      # translations seen before the load address was known
    in_block = False
    block_pc = None
    insns = 0
    last = None
    name = None
    for line in stream:
        if line.startswith("Trace "):
            # Trace 0: 0x7f8c1c000100 [00000000/080490b0/00000000/ff000000] sym
            colon = line.index(":", 6)
            cpu = int(line[6:colon])
            lb = line.index("[", colon)
            fields = line[lb + 1:line.index("]", lb)].split("/")
            host = line[colon + 2:lb - 1]
            pc = int(fields[1], 16)
            if counter is None:
                counter = counter_factory(None, None)
                if counter is None:
                    continue
                for t in pending_tb:
                    counter.translated(*t)
                pending_tb = []
            if counter.watch is not None:
                counter.executed(cpu, host, pc, line[line.index("]", lb) + 1:].strip() or hex(pc))
            else:
                counter.executed(cpu, host, pc)
            continue
        if line.startswith("IN:"):
            in_block = True
            block_pc = None
            insns = 0
            last = None
            name = line[3:].strip()
            continue
        if in_block:
            if line.startswith("0x"):
                if len(line.rstrip("\n")) > 37:
                    addr = int(line[:line.index(":")], 16)
                    if block_pc is None:
                        block_pc = addr
                    insns += 1
                    nbytes = len(line[13:37].split())
                    last = (addr, nbytes, line[38:].split() if len(line) > 38 else [""])
                continue
            # The block ended (blank line or a separator).
            in_block = False
            if block_pc is None or last is None:
                continue
            mnem = last[2][0]
            kind = 1 if mnem.startswith("call") else 2 if mnem.startswith("ret") else 0
            # "call 1f; 1: pop reg" reads the program counter: no frame.
            if kind == 1 and len(last[2]) > 1 and last[2][1].startswith("0x") and \
                    int(last[2][1], 16) == last[0] + last[1]:
                kind = 0
            t = (block_pc, insns, kind, last[0] + last[1])
            if counter is None:
                counter = counter_factory(name, block_pc)
                if counter is None:
                    pending_tb.append(t)
                    continue
                for p in pending_tb:
                    counter.translated(*p)
                pending_tb = []
            counter.translated(*t)
    return counter


def median_call(samples):
    tot = sorted(samples, key=sum)
    return tot[(len(tot) - 1) // 2]


def main():
    ap = argparse.ArgumentParser(description="exact instruction counts of fw_bench operations")
    ap.add_argument("filter", nargs="?", default=DEFAULT_FILTER, help="benchmark filter (regex)")
    ap.add_argument("--exe", default=None, help="fw_bench executable (default build/bench/fw_bench)")
    ap.add_argument("--map", default=None, help="link map (default: the executable's name + .map)")
    ap.add_argument("--min-time", default="0.05", help="--benchmark_min_time of the run (more calls, steadier medians)")
    ap.add_argument("--qemu", default="qemu-i386-static")
    ap.add_argument("--skip", type=int, default=2, help="first calls of each operation left out")
    ap.add_argument("--log", default=None, help="parse this saved log instead of running")
    ap.add_argument("--keep-log", default=None, help="also save the emulator's log to this file")
    ap.add_argument("--samples", action="store_true", help="print every call's total")
    ap.add_argument("--by-function", default=None, metavar="OP",
                    help="also print where the instructions of this operation go, function by function "
                         "(summed over all its calls)")
    ap.add_argument("--blocks", action="store_true",
                    help="with --by-function: also list the blocks of the operation, by address")
    args = ap.parse_args()

    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    exe = args.exe or os.path.join(root, "build", "bench", "fw_bench")
    mp = args.map or exe + ".map"
    ranges = read_map(mp)
    ops, marks, main_addr = read_symbols(exe)
    pie = is_pie(exe)

    def factory(block_name, block_pc):
        c = None
        if not pie:
            c = Counter(ranges, ops, marks, 0)
        elif block_name == "main" and block_pc is not None and main_addr is not None:
            c = Counter(ranges, ops, marks, block_pc - main_addr)
        if c is not None:
            c.watch = args.by_function
            if args.by_function:
                c.fn_starts = {a + c.bias for a in function_starts(exe)}
        return c

    if args.log:
        with open(args.log, errors="replace") as f:
            counter = parse(f, factory)
    else:
        tmp = tempfile.mkdtemp(prefix="icount-")
        fifo = os.path.join(tmp, "log")
        os.mkfifo(fifo)
        cmd = [args.qemu, "-d", "in_asm,exec,nochain", "-D", fifo, exe, "--benchmark_filter=" + args.filter,
               "--benchmark_min_time=" + args.min_time, "--benchmark_repetitions=1"]
        env = dict(os.environ, LD_BIND_NOW="1")
        # A sanitized build's leak check at exit stops the world with a
        # clone the emulator refuses, and then waits for ever: off.
        env["ASAN_OPTIONS"] = ":".join(o for o in (os.environ.get("ASAN_OPTIONS"), "detect_leaks=0") if o)
        proc = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=env, text=True)
        out = []
        reader = threading.Thread(target=lambda: out.extend(proc.stdout))
        reader.start()
        with open(fifo, errors="replace") as f:
            if args.keep_log:
                with open(args.keep_log, "w") as keep:
                    def tee():
                        for line in f:
                            keep.write(line)
                            yield line
                    counter = parse(tee(), factory)
            else:
                counter = parse(f, factory)
        proc.wait()
        reader.join()
        os.unlink(fifo)
        os.rmdir(tmp)
        if proc.returncode != 0:
            sys.stderr.write("".join(out))
            sys.exit("fw_bench failed (%d)" % proc.returncode)
        for line in out:
            if "ERROR" in line or "error" in line.lower() and "BM_" in line:
                sys.stderr.write(line)

    if counter is None or not counter.results:
        sys.exit("no operation ran (no bench_op_ or bench_mark_ function in the chosen benchmarks)")

    figures = {}
    print("%-28s %7s %9s %9s %9s %9s %9s %9s" % ("operation (median call)", "calls", *CATS, "total", "mean"))
    for name in sorted(counter.results):
        samples = counter.results[name][args.skip:] or counter.results[name]
        med = median_call(samples)
        mean = statistics.fmean(sum(s) for s in samples)
        figures[name] = dict(zip(CATS, med))
        figures[name]["total"] = sum(med)
        print("%-28s %7d %9d %9d %9d %9d %9d %9.1f" % (name, len(samples), *med, sum(med), mean))
        if args.samples:
            print("    " + " ".join(str(sum(c)) for c in counter.results[name]))

    if args.by_function:
        calls = max(1, len(counter.results.get(args.by_function, [])))
        print("\n%s, per call of it: instructions and calls by function:" % args.by_function)
        for sym, n in sorted(counter.by_function.items(), key=lambda kv: -kv[1])[:40]:
            print("  %9.1f %6.1f  %s" % (n / calls, counter.entries.get(sym, 0) / calls, sym))
        if args.blocks:
            print("\n%s, per call of it: instructions by translated block (address as linked):" % args.by_function)
            for (sym, pc), n in sorted(counter.by_block.items(), key=lambda kv: (kv[0][0], kv[0][1])):
                if n / calls >= 0.5:
                    print("  %9.1f  %#x  %s" % (n / calls, pc - counter.bias, sym))

    print()
    for title, op, alt, factor, cols in GOALS:
        if op not in figures or (alt is not None and alt not in figures):
            continue
        f = figures[op]
        if alt is not None:
            a = figures[alt]["total"]
            ratio = a / f["total"] if f["total"] else float("inf")
            if cols == "bandwidth":
                # The engines' share: the host's bookkeeping is not theirs.
                mine = f["firmware"] + f["stand-in"] + f["model"]
                ratio = a / mine if mine else float("inf")
                ok = ratio >= factor
                print("%-34s %7d vs %-7d  %.2f of the alternative's bandwidth (goal %.2f)  %s"
                      % (title, mine, a, ratio, factor, "met" if ok else "MISSED"))
            elif factor >= 1:
                ok = ratio >= factor
                print("%-34s %7d vs %-7d  %.1f times fewer (goal %g)  %s"
                      % (title, f["total"], a, ratio, factor, "met" if ok else "MISSED"))
            else:
                ok = f["total"] <= a / factor
                print("%-34s %7d vs %-7d  %.2f times the alternative (goal at most %g)  %s"
                      % (title, f["total"], a, f["total"] / a, 1 / factor, "met" if ok else "MISSED"))
        else:
            v = sum(f[c] for c in cols)
            ok = v < factor
            print("%-34s %7d (%s; goal under %d)  %s" % (title, v, " + ".join(cols), factor, "met" if ok else "MISSED"))


if __name__ == "__main__":
    main()
