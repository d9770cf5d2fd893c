"""Where values leave the library, against baselines measured in the same run (cases alternated,
best of several runs):

- sma `collect` from a float64 array against `talib.SMA(arr).tolist()`;
- rsi and stdev (14) `collect` from a list against `talib.X(np.array(lst)).tolist()`;
- `next` after `Ctx.next` against `dict.get(x, 14)` in the same loop, for every class whose
  result is a single value (the loop with only `Ctx.next` taken off both);
- minor page faults and the rise of peak resident memory of one `collect` in a fresh process,
  against TA-Lib's same call with the list conversions.

Each timed row is marked as meeting or missing its goal in this run.

    python3 bench/bench_way_out.py [bars] [--memory-only | --next-only]
"""

import gc
import math
import os
import resource
import subprocess
import sys
import time

import numpy as np
import pandas as pd

import _lib
import vurek_core as v

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))
from indicator_args import PER_BAR, args_of, short_name  # noqa: E402
from goals import goal  # noqa: E402

ROUNDS = 5
LENGTH = 14
SMA = _lib.Incr_fn_sma_6783f4
RSI = _lib.Incr_fn_rsi_c5a64d
STDEV = _lib.Incr_fn_stdev_829075
BOLLINGER = _lib.Incr_fn_bollinger_bands_967162


def walk_frame(n, seed=7):
    """Minute bars of a random walk, as `from_pandas` reads them."""
    rng = np.random.default_rng(seed)
    close = 100.0 * np.exp(np.cumsum(rng.normal(0.0, 0.002, n)))
    spread = np.abs(rng.normal(0.0, 0.001, n))
    times = pd.Series(pd.date_range("2020-01-01", periods=n, freq="min", tz="UTC"))
    return pd.DataFrame({
        "open_time": times, "close_time": times + pd.Timedelta(minutes=1),
        "open": np.roll(close, 1), "high": close * (1 + spread), "low": close * (1 - spread),
        "close": close, "volume": 1000.0 + 100.0 * rng.random(n),
    })


def timed(fn):
    gc.collect()
    t0 = time.perf_counter()
    fn()
    return time.perf_counter() - t0


def alternate(cases, rounds=ROUNDS):
    best = {name: math.inf for name in cases}
    for _ in range(rounds):
        for name, fn in cases.items():
            best[name] = min(best[name], timed(fn))
    return best


def collect_rows(n):
    import talib

    df = walk_frame(n)
    ctx = v.Ctx(v.Ohlcv.from_pandas(df))
    lst = df["close"].tolist()
    arr = df["close"].to_numpy()

    def ours(cls, src):
        def run():
            ctx.reset()
            cls(ctx).collect(src, LENGTH)
        return run

    t = alternate({
        "sma(array)": ours(SMA, arr), "SMA(array)": lambda: talib.SMA(arr, LENGTH).tolist(),
        "rsi(list)": ours(RSI, lst),
        "RSI(list)": lambda: talib.RSI(np.array(lst), LENGTH).tolist(),
        "stdev(list)": ours(STDEV, lst),
        "STDDEV(list)": lambda: talib.STDDEV(np.array(lst), LENGTH).tolist(),
    })
    return [
        ("sma collect(float64 array)", t["sma(array)"], "talib.SMA(arr).tolist()",
         t["SMA(array)"], 1.0),
        ("rsi collect(list)", t["rsi(list)"], "talib.RSI(np.array(lst)).tolist()", t["RSI(list)"],
         1.0),
        ("stdev collect(list)", t["stdev(list)"], "talib.STDDEV(np.array(lst)).tolist()",
         t["STDDEV(list)"], 1.0),
    ]


def loop_of(arity):
    """A loop stepping the cursor and calling `call` with `arity` positional values per bar."""
    names = ", ".join(f"a{i}" for i in range(arity))
    row = f"({names},)" if arity else "_"
    src = (f"def run(nxt, call, rows):\n"
           f"    for {row} in rows:\n"
           f"        nxt()\n"
           f"        call({names})\n")
    scope = {}
    exec(src, scope)
    return scope["run"]


def next_rows(n):
    df = walk_frame(n)
    store = v.Ohlcv.from_pandas(df)
    ctx = v.Ctx(store)
    bars = store.bars
    closes = [(c, LENGTH) for c in df["close"].tolist()]
    get_loop = loop_of(2)

    def cursor_only():
        ctx.reset()
        nxt = ctx.next
        for _ in closes:
            nxt()

    def dict_get():
        ctx.reset()
        get_loop(ctx.next, {}.get, closes)

    rows = []
    for name in _lib.__all__[1:]:
        cls = getattr(_lib, name)
        per_bar = {k: val.values(bars) for k, val in args_of(cls).items()
                   if isinstance(val, PER_BAR)}
        keywords = [k for k in cls.next.__text_signature__.strip("()").replace(" ", "")
                    .split(",")[1:] if k.split("=")[0] in per_bar]
        order = [k.split("=")[0] for k in keywords]
        per_bar_rows = list(zip(*(per_bar[k] for k in order))) if order else [()] * n
        ctx.reset()
        ctx.next()
        if isinstance(cls(ctx).next(*per_bar_rows[0]), tuple):
            continue  # a tuple result: the shape the class gives, measured elsewhere
        loop = loop_of(len(order))

        def ours(cls=cls, loop=loop, per_bar_rows=per_bar_rows):
            ctx.reset()
            loop(ctx.next, cls(ctx).next, per_bar_rows)

        t = alternate({"next": ours, "dict.get": dict_get, "cursor": cursor_only}, rounds=3)
        rows.append((f"{short_name(cls)} next", t["next"] - t["cursor"],
                     "dict.get(x, 14), same loop", t["dict.get"] - t["cursor"], 1.5))
    return rows


def memory_of_one_call(case, n):
    """In a fresh process: minor faults and peak RSS rise (MiB) of one call."""
    out = subprocess.run([sys.executable, __file__, "--one-call", case, str(n)],
                         capture_output=True, text=True, check=True)
    faults, rise = out.stdout.split()
    return int(faults), float(rise)


def one_call(case, n):
    df = walk_frame(n)
    ctx = v.Ctx(v.Ohlcv.from_pandas(df))
    lst = df["close"].tolist()
    if case.startswith("talib"):
        import talib
        fn = {"talib-sma": lambda: talib.SMA(np.array(lst), LENGTH).tolist(),
              "talib-rsi": lambda: talib.RSI(np.array(lst), LENGTH).tolist(),
              "talib-bbands": lambda: [x.tolist() for x in talib.BBANDS(np.array(lst), 20)[::2]]}
    else:
        fn = {"sma": lambda: SMA(ctx).collect(lst, LENGTH),
              "rsi": lambda: RSI(ctx).collect(lst, LENGTH),
              "stdev": lambda: STDEV(ctx).collect(lst, LENGTH),
              "bollinger": lambda: BOLLINGER(ctx).collect(lst)}
    call = fn[case]
    del df
    gc.collect()
    with open("/proc/self/clear_refs", "w") as f:
        f.write("5")  # the peak resident size starts again from the current one
    rss_before = status_kib("VmRSS")
    before = resource.getrusage(resource.RUSAGE_SELF)
    result = call()
    after = resource.getrusage(resource.RUSAGE_SELF)
    print(after.ru_minflt - before.ru_minflt, (status_kib("VmHWM") - rss_before) / 1024)
    del result


def status_kib(field):
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    raise KeyError(field)


def print_rows(title, rows, n):
    print(f"{title}: {n} bars, best of several runs, cases alternated")
    print(f"{'case':28} {'ns/bar':>8}  {'baseline':38} {'ns/bar':>8}  {'ratio':>6}  goal")
    for op, t, base, base_t, limit in rows:
        print(f"{op:28} {t / n * 1e9:8.2f}  {base:38} {base_t / n * 1e9:8.2f}  "
              f"{t / base_t:6.2f}  {goal(t / base_t, limit)}", flush=True)
    print()


def main():
    argv = sys.argv[1:]
    n = int(argv.pop(0)) if argv and argv[0].isdigit() else 1_000_000
    if "--memory-only" not in argv and "--next-only" not in argv:
        print_rows("collect", collect_rows(n), n)
    if "--memory-only" not in argv:
        print_rows("next", next_rows(n), n)
    if "--next-only" in argv:
        return
    print("one collect in a fresh process: minor faults at 1,000,000 bars, "
          "peak RSS rise at 10,000,000 bars")
    for case in ("sma", "rsi", "stdev", "bollinger", "talib-sma", "talib-rsi", "talib-bbands"):
        faults, _ = memory_of_one_call(case, 1_000_000)
        _, rise = memory_of_one_call(case, 10_000_000)
        print(f"{case:14} {faults:>10} faults {rise:10.0f} MiB", flush=True)


if __name__ == "__main__":
    if len(sys.argv) > 3 and sys.argv[1] == "--one-call":
        one_call(sys.argv[2], int(sys.argv[3]))
    else:
        main()
