"""Simple moving average (length 14) on 1,000,000 bars: `collect` with a list of closes against the
floor of the interface (the same list of floats to C doubles and back to a new list), `next`
once per bar after `Ctx.next` against a bare call of a builtin method with two arguments, and
the memory one instance keeps per bar. TA-Lib's SMA and talipp's incremental SMA are measured on
the same work when they are installed.

    PYTHONPATH=build-NAME:python python3 bench/bench_sma.py [bars]
"""

import ctypes
import datetime as dt
import gc
import math
import os
import random
import sys
import time

import _lib
import vurek_core as v

N = int(sys.argv[1]) if len(sys.argv) > 1 else 1_000_000
LENGTH = 14
REPEAT = 3
SMA = _lib.Incr_fn_sma_6783f4


def closes(n, seed=7):
    rnd = random.Random(seed)
    out, p = [], 100.0
    for _ in range(n):
        p *= math.exp(rnd.gauss(0.0, 0.001))
        out.append(p)
    return out


def make_ctx(values):
    start = dt.datetime(2020, 1, 1, tzinfo=dt.timezone.utc)
    step = dt.timedelta(minutes=1)
    bars = [
        v.OhlcvBar(open_time=start + i * step, close_time=start + (i + 1) * step, open=c, high=c,
                   low=c, close=c, volume=1.0)
        for i, c in enumerate(values)
    ]
    return v.Ctx(v.Ohlcv.from_bars(bars))


def best(fn, repeat=REPEAT):
    """Best wall time of a few runs of `fn`."""
    times = []
    for _ in range(repeat):
        gc.collect()
        t0 = time.perf_counter()
        fn()
        times.append(time.perf_counter() - t0)
    return min(times)


def rss_bytes():
    """Resident bytes of the process, after the C heap gave back what it holds free (memory of
    the walk's temporary arrays, which no instance keeps)."""
    try:
        ctypes.CDLL("libc.so.6").malloc_trim(0)
    except (OSError, AttributeError):
        pass
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


def main():
    values = closes(N)
    ctx = make_ctx(values)
    rows = []

    # Memory one instance keeps after a walk over all bars (the result list dropped), and the
    # time of that walk. Measured first: history blocks that dropped instances leave behind are
    # taken over by later ones, which hides the cost of fresh memory from the best-of timings.
    gc.collect()
    before = rss_bytes()
    ind = SMA(ctx)
    t0 = time.perf_counter()
    out = ind.collect(values, LENGTH)
    t_first = time.perf_counter() - t0
    del out
    gc.collect()
    per_bar = (rss_bytes() - before) / N
    del ind

    # collect: a fresh instance per run, the cursor back at the start.
    def run_collect():
        ctx.reset()
        SMA(ctx).collect(values, LENGTH)

    t_collect = best(run_collect)
    try:
        import numpy as np

        t_floor = best(lambda: np.array(values).tolist())
    except ImportError:
        np, t_floor = None, float("nan")
    rows.append(("collect(closes, 14)", t_collect / N * 1e9, "numpy.array(list).tolist()", t_floor / N * 1e9,
                 "<= 2.0"))
    rows.append(("collect, first walk (fresh memory)", t_first / N * 1e9, "numpy.array(list).tolist()",
                 t_floor / N * 1e9, ""))

    # next: one call per bar after Ctx.next, less the loop with Ctx.next alone; the baseline is
    # the same loop shape with a builtin method, less an empty loop.
    def stepped(call):
        def run():
            ctx.reset()
            nxt = ctx.next
            for c in values:
                nxt()
                call(c, LENGTH)
        return run

    def only_cursor():
        ctx.reset()
        nxt = ctx.next
        for c in values:
            nxt()

    t_cursor = best(only_cursor)
    holder = {}

    def run_next():
        holder["ind"] = SMA(ctx)
        stepped(holder["ind"].next)()

    def bare(call):
        def run():
            for c in values:
                call(c, LENGTH)
        return run

    def empty_loop():
        for c in values:
            pass

    t_next = best(run_next, 5) - t_cursor
    del holder["ind"]
    t_builtin = best(bare({}.get), 5) - best(empty_loop, 5)
    rows.append(("next(close, 14) per call", t_next / N * 1e9, "dict.get(key, default) per call", t_builtin / N * 1e9,
                 "<= 2.0"))

    # talib and talipp on the same work, when installed.
    others = []
    try:
        import talib

        t = best(lambda: talib.SMA(np.array(values), LENGTH).tolist())
        others.append(("TA-Lib SMA(array(list)).tolist()", t / N * 1e9, t_collect / t))
    except Exception as e:  # not installed, or no numpy
        others.append((f"TA-Lib: skipped ({type(e).__name__})", math.nan, math.nan))
    try:
        from talipp.indicators import SMA as TSMA

        t = best(lambda: list(TSMA(LENGTH, input_values=values)), repeat=1)
        others.append(("talipp SMA(input_values=list)", t / N * 1e9, t_collect / t))

        def talipp_incremental():
            ctx.reset()
            ind = TSMA(LENGTH)
            nxt = ctx.next
            for c in values:
                nxt()
                ind.add(c)
                ind[-1]

        t = best(talipp_incremental, repeat=1) - t_cursor
        others.append(("talipp SMA.add(close); [-1] per bar", t / N * 1e9, t_next / t))
    except Exception as e:
        others.append((f"talipp: skipped ({type(e).__name__})", math.nan, math.nan))

    print(f"bars: {N}, length {LENGTH}, best of {REPEAT}")
    print(f"{'operation':34} {'ns':>8}  {'baseline':34} {'ns':>8}  {'ratio':>6}  goal")
    for op, ns, base, base_ns, goal in rows:
        print(f"{op:34} {ns:8.1f}  {base:34} {base_ns:8.1f}  {ns / base_ns:6.2f}  {goal}")
    print()
    print(f"{'other library, same work':42} {'ns':>8}  {'vurek / other':>13}")
    for op, ns, ratio in others:
        print(f"{op:42} {ns:8.1f}  {ratio:13.3f}")
    print()
    print(f"memory per bar per instance after the walk: {per_bar:.1f} bytes")


if __name__ == "__main__":
    main()
