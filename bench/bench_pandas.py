"""pandas exchange on 1,000,000 minute bars: `Ohlcv.from_pandas` of a frame with
`datetime64[ns, UTC]` time columns and float64 prices against `df.copy()`, the column getter
`store.close` against `df['close'].tolist()`, and `Ohlcv.sort` of shuffled bars against
`df.sort_values('open_time')`. Cases alternate; each row prints the best of several runs in ms,
the baseline measured in this run, the ratio and its goal.

    PYTHONPATH=build-NAME:python python3 bench/bench_pandas.py [bars]
"""

import gc
import sys
import time

import numpy as np
import pandas as pd

import vurek_core as v

N = int(sys.argv[1]) if len(sys.argv) > 1 else 1_000_000
REPEAT = 5


def timed(fn):
    gc.collect()
    t0 = time.perf_counter()
    fn()
    return time.perf_counter() - t0


def alternate(case, baseline, setup=lambda: None):
    """Best of REPEAT for each, the two run in turn so that both see the same machine state."""
    best_case = best_base = float("inf")
    for _ in range(REPEAT):
        arg = setup()
        best_case = min(best_case, timed(lambda: case(arg)))
        best_base = min(best_base, timed(lambda: baseline(arg)))
    return best_case, best_base


def frame(n, shuffled=False):
    rng = np.random.default_rng(7)
    times = pd.date_range("2020-01-01", periods=n, freq="min", tz="UTC").as_unit("ns")
    order = rng.permutation(n) if shuffled else np.arange(n)
    opens = pd.Series(times[order])
    return pd.DataFrame({
        "open_time": opens, "close_time": opens + pd.Timedelta(minutes=1),
        "open": rng.random(n), "high": rng.random(n), "low": rng.random(n),
        "close": rng.random(n), "volume": rng.random(n),
    })


def main():
    df = frame(N)
    store = v.Ohlcv.from_pandas(df)
    shuffled = frame(N, shuffled=True)
    rows = [
        ("Ohlcv.from_pandas(df)", "df.copy()", 5.0,
         alternate(lambda _: v.Ohlcv.from_pandas(df), lambda _: df.copy())),
        ("store.close", "df['close'].tolist()", 1.5,
         alternate(lambda _: store.close, lambda _: df["close"].tolist())),
        ("store.sort(True), shuffled bars", "df.sort_values('open_time')", 1.0,
         alternate(lambda s: s.sort(True), lambda _: shuffled.sort_values("open_time"),
                   setup=lambda: v.Ohlcv.from_pandas(shuffled))),
    ]
    print(f"{N} bars, best of {REPEAT}, cases alternated")
    print(f"{'operation':<34} {'ms':>8}   {'baseline':<30} {'ms':>8} {'ratio':>7} {'goal':>6}")
    for name, base_name, goal, (t, base) in rows:
        print(f"{name:<34} {t * 1e3:8.1f}   {base_name:<30} {base * 1e3:8.1f} {t / base:7.2f} {goal:6.1f}")


if __name__ == "__main__":
    main()
