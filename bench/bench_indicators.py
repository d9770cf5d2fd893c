"""`collect` of every indicator class over 1,000,000 bars of a random walk, with default
parameters and the per-bar sources of the test argument table: ns per bar, the ratio to the floor
of the interface (`numpy.array(lst).tolist()`), and, where TA-Lib has the same indicator, the ratio
to it with the same list conversions (its inputs from lists, its outputs to lists; there both
sides take the same explicit lengths). For results of k values per bar, also the ratio to the same
floor made into a list of k-tuples (`list(zip(*k lists))`), which is what building the tuples
costs the interpreter by itself. Cases are alternated and the best of several runs taken.

    python3 bench/bench_indicators.py [bars] [name ...]
"""

import datetime as dt
import gc
import math
import os
import random
import sys
import time

import numpy as np

import _lib
import vurek_core as v

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))
from indicator_args import PER_BAR, args_of, short_name  # noqa: E402

ROUNDS = 3


def random_walk_bars(n, seed=11):
    rnd = random.Random(seed)
    start = dt.datetime(2020, 1, 1, tzinfo=dt.timezone.utc)
    step = dt.timedelta(minutes=1)
    bars, close = [], 100.0
    for i in range(n):
        open_ = close
        close = open_ * math.exp(rnd.gauss(0.0, 0.002))
        high = max(open_, close) * (1.0 + abs(rnd.gauss(0.0, 0.001)))
        low = min(open_, close) * (1.0 - abs(rnd.gauss(0.0, 0.001)))
        bars.append(v.OhlcvBar(start + i * step, start + (i + 1) * step, open_, high, low, close,
                               1000.0 + rnd.random() * 100.0))
    return bars


# TA-Lib's same indicator: the lengths both sides take (by keyword ending) and TA-Lib's call on
# the input arrays, giving the lines this library returns (upper and lower of BBANDS, the macd
# line of MACDEXT).
def talib_cases():
    import talib

    return {
        "sma": ({"length": 14}, lambda d: talib.SMA(d["close"], 14)),
        "ema": ({"length": 14}, lambda d: talib.EMA(d["close"], 14)),
        "wma": ({"length": 14}, lambda d: talib.WMA(d["close"], 14)),
        "rsi": ({"length": 14}, lambda d: talib.RSI(d["close"], 14)),
        "highest": ({"length": 14}, lambda d: talib.MAX(d["close"], 14)),
        "lowest": ({"length": 14}, lambda d: talib.MIN(d["close"], 14)),
        "stdev": ({"length": 14}, lambda d: talib.STDDEV(d["close"], 14)),
        "roc": ({"length": 14}, lambda d: talib.ROC(d["close"], 14)),
        "change": ({}, lambda d: talib.MOM(d["close"], 1)),
        "momentum": ({"length": 14}, lambda d: talib.MOM(d["close"], 14)),
        "tr": ({}, lambda d: talib.TRANGE(d["high"], d["low"], d["close"])),
        "atr": ({"length": 14}, lambda d: talib.ATR(d["high"], d["low"], d["close"], 14)),
        "cci": ({"length": 14}, lambda d: talib.CCI(d["high"], d["low"], d["close"], 14)),
        "aroon": ({"length": 14}, lambda d: talib.AROON(d["high"], d["low"], 14)),
        "balance_of_power": ({}, lambda d: talib.BOP(d["open"], d["high"], d["low"], d["close"])),
        "money_flow_index": (
            {"length": 14},
            lambda d: talib.MFI(d["high"], d["low"], d["close"], d["volume"], 14),
        ),
        "ultimate_oscillator": (
            {"fast_length": 7, "medium_length": 14, "slow_length": 28},
            lambda d: talib.ULTOSC(d["high"], d["low"], d["close"], 7, 14, 28),
        ),
        "williams_pct_r": ({"length": 14},
                           lambda d: talib.WILLR(d["high"], d["low"], d["close"], 14)),
        "bollinger_bands": ({"length": 20, "mult": 2.0},
                            lambda d: talib.BBANDS(d["close"], 20, 2.0, 2.0, 0)[::2]),
        "dema": ({"length": 14}, lambda d: talib.DEMA(d["close"], 14)),
        "tema": ({"length": 14}, lambda d: talib.TEMA(d["close"], 14)),
        "absolute_price_oscillator": (
            {"fast_length": 12, "slow_length": 26},
            lambda d: talib.APO(d["close"], 12, 26, 1),
        ),
        "macd": (
            {"short_length": 12, "long_length": 26},
            lambda d: talib.MACDEXT(d["close"], 12, 1, 26, 1, 9, 1)[0],
        ),
    }


class LazyArrays(dict):
    """The input arrays of a TA-Lib call, each converted from its list when the call asks."""

    def __init__(self, columns):
        super().__init__()
        self.columns = columns

    def __missing__(self, column):
        self[column] = array = np.array(self.columns[column])
        return array


def keywords_of(cls):
    sig = cls.collect.__text_signature__
    return [p.split("=")[0].strip() for p in sig.strip("()").split(",")[1:]]


def by_ending(cls, endings):
    """Our keywords for lengths given by their endings; None when one has no keyword."""
    out = {}
    for ending, value in endings.items():
        match = [k for k in keywords_of(cls) if k.endswith("_" + ending)]
        if len(match) != 1:
            return None
        out[match[0]] = value
    return out


def result_members(cls, bars, per_bar):
    """1 for a single value per bar, else the size of the result tuple."""
    ctx = v.Ctx(v.Ohlcv.from_bars(bars[:1]))
    first = cls(ctx).collect(**{k: vals[:1] for k, vals in per_bar.items()})[0]
    return len(first) if isinstance(first, tuple) else 1


def timed(fn):
    gc.collect()
    t0 = time.perf_counter()
    fn()
    return time.perf_counter() - t0


def main():
    argv = sys.argv[1:]
    n = int(argv.pop(0)) if argv and argv[0].isdigit() else 1_000_000
    only = set(argv)
    bars = random_walk_bars(n)
    ctx = v.Ctx(v.Ohlcv.from_bars(bars))
    columns = {c: [getattr(b, c) for b in bars] for c in ("open", "high", "low", "close", "volume")}
    try:
        talib = talib_cases()
    except ImportError:
        talib = {}
    floor_list = columns["close"]

    classes = [getattr(_lib, name) for name in _lib.__all__[1:]]
    if only:
        classes = [c for c in classes if short_name(c) in only]
    print(f"bars: {n}, best of {ROUNDS}, cases alternated; floor = numpy.array(lst).tolist()")
    print(f"{'indicator':28} {'ns/bar':>8} {'/ floor':>8} {'TA-Lib':>8} {'/ TA-Lib':>9}"
          f" {'/ tuple floor':>14}")
    for cls in classes:
        name = short_name(cls)
        per_bar = {k: val.values(bars) for k, val in args_of(cls).items() if isinstance(val, PER_BAR)}

        def ours(kwargs=per_bar):
            ctx.reset()
            cls(ctx).collect(**kwargs)

        cases = {"ours": ours, "floor": lambda: np.array(floor_list).tolist()}
        members = result_members(cls, bars, per_bar)
        if members > 1:
            # The floor of a tuple result: the same conversion for each member, zipped.
            cases["tuple floor"] = lambda k=members: list(
                zip(*(np.array(floor_list).tolist() for _ in range(k))))
        if name in talib:
            endings, call = talib[name]
            lengths = by_ending(cls, endings)
            if lengths is not None:
                same = dict(per_bar, **lengths)
                cases["ours, TA-Lib lengths"] = lambda kw=same: ours(kw)

                def theirs(call=call):
                    out = call(LazyArrays(columns))
                    for line in out if isinstance(out, tuple) else (out,):
                        line.tolist()

                cases["talib"] = theirs
        best = {k: math.inf for k in cases}
        for _ in range(ROUNDS):
            for k, fn in cases.items():
                best[k] = min(best[k], timed(fn))
        ns = {k: t / n * 1e9 for k, t in best.items()}
        row = f"{name:28} {ns['ours']:8.1f} {ns['ours'] / ns['floor']:8.2f}"
        row += f" {ns['talib']:8.1f} {ns['ours, TA-Lib lengths'] / ns['talib']:9.2f}" if (
            "talib" in ns) else " " * 18
        if "tuple floor" in ns:
            row += f" {ns['ours'] / ns['tuple floor']:8.2f} ({members}-tuples)"
        print(row, flush=True)


if __name__ == "__main__":
    main()
