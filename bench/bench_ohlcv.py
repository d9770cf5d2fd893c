"""The bar store `Ohlcv` on 1,000,000 bars: building it from a list of `OhlcvBar` (from_bars)
against appending the same bars to a Python list, `len` and `__getitem__` per call against the
same on a Python list, and one `Ctx.next` per bar against a bare call of a builtin method.
Each row prints ns per bar (or per call) and the ratio to its baseline, measured in this run.

    PYTHONPATH=build-NAME:python python3 bench/bench_ohlcv.py [bars]
"""

import datetime as dt
import gc
import sys
import time

import vurek_core as v

N = int(sys.argv[1]) if len(sys.argv) > 1 else 1_000_000
REPEAT = 3


def best(fn):
    times = []
    for _ in range(REPEAT):
        gc.collect()
        t0 = time.perf_counter()
        fn()
        times.append(time.perf_counter() - t0)
    return min(times)


def make_bars(n):
    start = dt.datetime(2020, 1, 1, tzinfo=dt.timezone.utc)
    step = dt.timedelta(minutes=1)
    return [
        v.OhlcvBar(start + i * step, start + (i + 1) * step, 1.0 + i, 2.0 + i, 0.5 + i, 1.5 + i, 10.0)
        for i in range(n)
    ]


def main():
    bars = make_bars(N)
    store = v.Ohlcv.from_bars(bars)
    plain = list(bars)
    indices = range(N)
    rows = []

    def list_append():
        out = []
        append = out.append
        for b in bars:
            append(b)

    rows.append(("Ohlcv.from_bars(list of OhlcvBar)", best(lambda: v.Ohlcv.from_bars(bars)),
                 "list.append of the same bars", best(list_append)))

    def store_len():
        for _ in indices:
            len(store)

    def list_len():
        for _ in indices:
            len(plain)

    rows.append(("len(ohlcv)", best(store_len), "len(list)", best(list_len)))

    def store_index():
        for i in indices:
            store[i]

    def list_index():
        for i in indices:
            plain[i]

    rows.append(("ohlcv[i]", best(store_index), "list[i]", best(list_index)))

    ctx = v.Ctx(store)
    step = getattr(ctx, "next", None)
    if step is None:
        print("Ctx.next is not available: its row is skipped")
    else:
        def walk():
            ctx.reset()
            for _ in indices:
                step()

        d = {}
        get = d.get

        def builtin_call():
            for _ in indices:
                get(0)

        rows.append(("Ctx.next() per bar", best(walk), "dict.get(0) (bare builtin method call)",
                     best(builtin_call)))

    print(f"{N} bars, best of {REPEAT}")
    print(f"{'operation':<36} {'ns/bar':>9}   {'baseline':<40} {'ns/bar':>9} {'ratio':>7}")
    for name, t, base_name, base in rows:
        print(f"{name:<36} {t / N * 1e9:9.1f}   {base_name:<40} {base / N * 1e9:9.1f} {t / base:7.2f}")


if __name__ == "__main__":
    main()
