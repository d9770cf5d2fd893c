"""Simple moving average (length 14): the runtime's costs against baselines measured in the same
run, each case alternated with its baselines and the best of several runs taken.

- `collect` from a list against the floor of the interface (`numpy.array(lst).tolist()`) and
  TA-Lib's SMA with the same conversions; from a float64 array against `talib.SMA(arr).tolist()`;
- the first `collect` in a fresh process against a warm one, and the cost per bar at
  10,000,000 bars against that at 1,000,000 (both in fresh processes);
- `next` after `Ctx.next` against `dict.get(x, 14)` in the same loop;
- the memory one instance keeps per bar, and the resident memory after many instances are
  dropped.

Each figure with a goal is marked met or missed in this run.

    python3 bench/bench_sma.py [bars]
"""

import ctypes
import datetime as dt
import gc
import math
import os
import random
import subprocess
import sys
import time

import numpy as np

import _lib
import vurek_core as v
from goals import goal, verdict

N = int(sys.argv[1]) if len(sys.argv) > 1 and sys.argv[1].isdigit() else 1_000_000
LENGTH = 14
ROUNDS = 5
SMA = _lib.Incr_fn_sma_6783f4


def closes(n, seed=7):
    rnd = random.Random(seed)
    out, p = [], 100.0
    for _ in range(n):
        p *= math.exp(rnd.gauss(0.0, 0.001))
        out.append(p)
    return out


def make_store(values):
    start = dt.datetime(2020, 1, 1, tzinfo=dt.timezone.utc)
    step = dt.timedelta(minutes=1)
    bars = [
        v.OhlcvBar(open_time=start + i * step, close_time=start + (i + 1) * step, open=c, high=c,
                   low=c, close=c, volume=1.0)
        for i, c in enumerate(values)
    ]
    return v.Ohlcv.from_bars(bars)


def timed(fn):
    gc.collect()
    t0 = time.perf_counter()
    fn()
    return time.perf_counter() - t0


def alternate(cases, rounds=ROUNDS):
    """Best time of each case, the cases run in turn in every round."""
    best = {name: math.inf for name in cases}
    for _ in range(rounds):
        for name, fn in cases.items():
            best[name] = min(best[name], timed(fn))
    return best


def rss_bytes():
    """Resident bytes of the process, after the C heap gave back what it holds free."""
    try:
        ctypes.CDLL("libc.so.6").malloc_trim(0)
    except (OSError, AttributeError):
        pass
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


def fresh_process(mode, bars):
    out = subprocess.run([sys.executable, __file__, mode, str(bars)], capture_output=True,
                         text=True, check=True)
    return [float(x) for x in out.stdout.split()]


def first_and_warm(n):
    """In a new process: ns per bar of the first collect, then of the best warm one."""
    values = closes(n)
    ctx = v.Ctx(make_store(values))
    first = timed(lambda: SMA(ctx).collect(values, LENGTH))
    warm = math.inf
    for _ in range(ROUNDS):
        ctx.reset()
        warm = min(warm, timed(lambda: SMA(ctx).collect(values, LENGTH)))
    print(first / n * 1e9, warm / n * 1e9)


def per_bar_at(n):
    """In a new process: ns per bar of the best collect over n bars, the store built by
    extending a store of 1,000,000 bars."""
    base = min(n, 1_000_000)
    store = make_store(closes(base))
    while len(store) < n:
        store.extend(store.head(min(base, n - len(store))))
    values = closes(base) * (n // base) + closes(n % base)
    ctx = v.Ctx(store)
    best = math.inf
    for _ in range(3):
        ctx.reset()
        best = min(best, timed(lambda: SMA(ctx).collect(values, LENGTH)))
    print(best / n * 1e9)


def main():
    import talib

    values = closes(N)
    array = np.array(values)
    store = make_store(values)
    ctx = v.Ctx(store)
    rows = []

    # Memory: one instance after a walk over all bars, the result dropped.
    gc.collect()
    start_rss = rss_bytes()
    ind = SMA(ctx)
    ind.collect(values, LENGTH)
    gc.collect()
    per_bar = (rss_bytes() - start_rss) / N
    del ind
    # Many live instances, then all dropped: their memory goes back.
    many = []
    for _ in range(16):
        ctx.reset()
        many.append(SMA(ctx))
        many[-1].collect(values, LENGTH)
    peak_rss = rss_bytes()
    del many
    gc.collect()
    after_rss = rss_bytes()

    def collect_list():
        ctx.reset()
        SMA(ctx).collect(values, LENGTH)

    def collect_array():
        ctx.reset()
        SMA(ctx).collect(array, LENGTH)

    t = alternate({
        "collect(list)": collect_list,
        "floor": lambda: np.array(values).tolist(),
        "talib(list)": lambda: talib.SMA(np.array(values), LENGTH).tolist(),
        "collect(array)": collect_array,
        "talib(array)": lambda: talib.SMA(array, LENGTH).tolist(),
    })
    ns = {k: x / N * 1e9 for k, x in t.items()}
    rows.append(("collect(list, 14)", ns["collect(list)"], "numpy.array(list).tolist()",
                 ns["floor"], 1.0))
    rows.append(("collect(list, 14)", ns["collect(list)"], "talib.SMA(array(list)).tolist()",
                 ns["talib(list)"], 1.0))
    rows.append(("collect(float64 array, 14)", ns["collect(array)"], "talib.SMA(array).tolist()",
                 ns["talib(array)"], 1.0))

    # next: per call, the loop with only Ctx.next taken off both.
    holder = {}

    def loop(call):
        def run():
            ctx.reset()
            nxt = ctx.next
            for c in values:
                nxt()
                call(c, LENGTH)
        return run

    def cursor_only():
        ctx.reset()
        nxt = ctx.next
        for c in values:
            nxt()

    def run_next():
        holder["ind"] = SMA(ctx)
        loop(holder["ind"].next)()

    t = alternate({"next": run_next, "dict.get": loop({}.get), "cursor": cursor_only})
    rows.append(("next(close, 14) after Ctx.next", (t["next"] - t["cursor"]) / N * 1e9,
                 "dict.get(close, 14), same loop", (t["dict.get"] - t["cursor"]) / N * 1e9,
                 2.0))
    del holder["ind"]

    first, warm = fresh_process("--first", N)
    rows.append(("first collect, fresh process", first, "warm collect, same process", warm,
                 2.0))
    (small,) = fresh_process("--per-bar", 1_000_000)
    (big,) = fresh_process("--per-bar", 10_000_000)
    rows.append(("collect at 10,000,000 bars", big, "collect at 1,000,000 bars", small, 1.3))

    print(f"bars: {N}, length {LENGTH}, best of {ROUNDS}, cases alternated")
    print(f"{'case':32} {'ns/bar':>8}  {'baseline':34} {'ns/bar':>8}  {'ratio':>6}  goal")
    for op, x, base, base_x, limit in rows:
        print(f"{op:32} {x:8.2f}  {base:34} {base_x:8.2f}  {x / base_x:6.2f}  "
              f"{goal(x / base_x, limit)}")
    print()
    rise = (after_rss - start_rss) / 2**20
    print(f"memory one instance keeps per bar: {per_bar:.1f} bytes "
          f"(goal <= 16, {verdict(per_bar <= 16)})")
    print(f"resident memory: start {start_rss / 2**20:.0f} MiB, 16 live instances "
          f"{peak_rss / 2**20:.0f} MiB, all dropped {after_rss / 2**20:.0f} MiB "
          f"(goal: within 64 MiB of the start, {rise:+.0f} MiB, {verdict(rise <= 64)})")


if __name__ == "__main__":
    if len(sys.argv) > 2 and sys.argv[1] == "--first":
        first_and_warm(int(sys.argv[2]))
    elif len(sys.argv) > 2 and sys.argv[1] == "--per-bar":
        per_bar_at(int(sys.argv[2]))
    else:
        main()
