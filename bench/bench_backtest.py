"""Backtest throughput: signal_list, signal_dict and bar-by-bar iteration on 1,000,000 bars with
a signal on every tenth bar (alternating long and short), against the floor of building the
same signal list in Python and, when installed, vectorbt and backtesting.py on the same strategy.

    PYTHONPATH=build-NAME:python python3 bench/bench_backtest.py [bars]
"""

import datetime as dt
import math
import random
import sys
import time

import vurek_core as v

N = int(sys.argv[1]) if len(sys.argv) > 1 else 1_000_000
EVERY = 10
BT_PY_BARS = min(N, 100_000)  # backtesting.py runs a Python callback per bar; a slice is enough


def prices(n, seed=7):
    rnd = random.Random(seed)
    out, p = [], 100.0
    for _ in range(n):
        o = p
        p *= math.exp(rnd.gauss(0.0, 0.001))
        out.append((o, p))
    return out


def make_ctx(rows):
    start = dt.datetime(2020, 1, 1, tzinfo=dt.timezone.utc)
    step = dt.timedelta(minutes=1)
    bars = [
        v.OhlcvBar(open_time=start + i * step, open=o, high=max(o, c), low=min(o, c), close=c, volume=1.0)
        for i, (o, c) in enumerate(rows)
    ]
    return v.Ctx(v.Ohlcv.from_bars(bars))


def build_signals(n):
    long_, short = v.Signal.Long(), v.Signal.Short()
    return [(long_ if i % (2 * EVERY) == 0 else short) if i % EVERY == 0 else None for i in range(n)]


def best(fn, repeat=3):
    times = []
    for _ in range(repeat):
        t0 = time.perf_counter()
        fn()
        times.append(time.perf_counter() - t0)
    return min(times)


def main():
    rows = prices(N)
    ctx = make_ctx(rows)
    signals = build_signals(N)
    as_dict = {i: s for i, s in enumerate(signals) if s is not None}
    results = {}

    def fresh():
        ctx.reset()
        return v.Backtest(ctx)

    def run_list():
        fresh().signal_list(signals)

    def run_dict():
        fresh().signal_dict(as_dict)

    def run_iter():
        bt = fresh()
        for i in bt:
            s = signals[i]
            if s is not None:
                bt.signal(s)
            bt.on_bar_close()

    results["build the signal list in Python (floor)"] = best(lambda: build_signals(N))
    results["Backtest.signal_list"] = best(run_list)
    results["Backtest.signal_dict"] = best(run_dict)
    results["iteration with signal / on_bar_close"] = best(run_iter, repeat=1)

    bt = fresh()
    bt.signal_list(signals)
    trades = len(bt.closed_trades) + len(bt.open_trades)

    others = {}
    try:
        others.update(bench_vectorbt(rows))
    except ImportError as e:
        others["vectorbt Portfolio.from_signals"] = f"not installed ({e.name})"
    try:
        others.update(bench_backtesting_py(rows[:BT_PY_BARS]))
    except ImportError as e:
        others["backtesting.py Backtest.run"] = f"not installed ({e.name})"

    floor = results["build the signal list in Python (floor)"] / N
    ours = results["Backtest.signal_list"] / N
    print(f"{N} bars, a signal every {EVERY} bars, {trades} trades")
    print(f"{'operation':<44} {'ns/bar':>10} {'signal_list / this':>20}")
    for name, seconds in results.items():
        per_bar = seconds / N
        print(f"{name:<44} {per_bar * 1e9:>10.1f} {ours / per_bar:>20.3f}")
    for name, value in others.items():
        if isinstance(value, str):
            print(f"{name:<44} {value}")
        else:
            seconds, bars = value
            per_bar = seconds / bars
            print(f"{name:<44} {per_bar * 1e9:>10.1f} {ours / per_bar:>20.3f}")
    print(f"signal_list is {ours / floor:.2f} times the floor of building its list in Python")


def bench_vectorbt(rows):
    import numpy as np
    import pandas as pd
    import vectorbt as vbt

    n = len(rows)
    close = pd.Series([c for _, c in rows], index=pd.date_range("2020-01-01", periods=n, freq="min"))
    idx = np.arange(n)
    long_entries = pd.Series(idx % (2 * EVERY) == 0, index=close.index)
    short_entries = pd.Series((idx % EVERY == 0) & ~long_entries.values, index=close.index)

    def run():
        vbt.Portfolio.from_signals(close, entries=long_entries, short_entries=short_entries, init_cash=1000.0)

    vbt.Portfolio.from_signals(close.iloc[:100], entries=long_entries.iloc[:100],
                               short_entries=short_entries.iloc[:100], init_cash=1000.0)  # compile
    return {"vectorbt Portfolio.from_signals": (best(run), n)}


def bench_backtesting_py(rows):
    import warnings

    import pandas as pd
    from backtesting import Backtest, Strategy

    n = len(rows)
    df = pd.DataFrame(
        {
            "Open": [o for o, _ in rows],
            "High": [max(o, c) for o, c in rows],
            "Low": [min(o, c) for o, c in rows],
            "Close": [c for _, c in rows],
            "Volume": [1.0] * n,
        },
        index=pd.date_range("2020-01-01", periods=n, freq="min"),
    )

    class Alternate(Strategy):
        def init(self):
            pass

        def next(self):
            i = len(self.data) - 1
            if i % (2 * EVERY) == 0:
                self.buy()
            elif i % EVERY == 0:
                self.sell()

    def run():
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            Backtest(df, Alternate, cash=1000.0, exclusive_orders=True).run()

    return {f"backtesting.py Backtest.run ({n} bars)": (best(run, repeat=1), n)}


if __name__ == "__main__":
    main()
