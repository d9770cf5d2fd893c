"""pandas exchange on 1,000,000 minute bars: `Ohlcv.from_pandas` of a frame with
`datetime64[ns, UTC]` time columns and float64 prices against `df.copy()`, the column getter
`store.close` against `df['close'].tolist()`, `store.to_pandas()` against `df.copy()` of the
frame it gives, and `Ohlcv.sort` of shuffled bars against `df.sort_values('open_time')`. Cases
alternate; each row prints the best of several runs in ms, the baseline measured in this run, the
ratio and its goal. A last row times `to_pandas` as the first call of a fresh process (pandas
imported, nothing converted yet) against `df.copy()` as the first call of another.

    PYTHONPATH=build-NAME:python python3 bench/bench_pandas.py [bars]
"""

import gc
import subprocess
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


# One process per timing: the store, and the frame `to_pandas` gives built by pandas alone, are
# made first; then one call is timed, `store.to_pandas()` or `frame.copy()`.
FIRST_CALL = """
import sys, time
sys.path[:0] = {path!r}
import bench_pandas as b
df = b.frame(b.N)
store = b.v.Ohlcv.from_pandas(df)
exported = df.astype({{"open_time": "datetime64[us, UTC]", "close_time": "datetime64[us, UTC]"}})
call = store.to_pandas if {case!r} == "to_pandas" else exported.copy
t0 = time.perf_counter(); call(); print(time.perf_counter() - t0)
"""


def first_call():
    """`to_pandas` and `df.copy()` each as the first call of its own fresh process, best of
    REPEAT, the two kinds of process in turn."""
    path = [__file__.rsplit("/", 1)[0]] + sys.path
    best = {"to_pandas": float("inf"), "copy": float("inf")}
    for _ in range(REPEAT):
        for case in best:
            out = subprocess.run([sys.executable, "-c", FIRST_CALL.format(path=path, case=case),
                                  str(N)], capture_output=True, text=True, check=True)
            best[case] = min(best[case], float(out.stdout))
    return best["to_pandas"], best["copy"]


def main():
    df = frame(N)
    store = v.Ohlcv.from_pandas(df)
    exported = store.to_pandas()
    shuffled = frame(N, shuffled=True)
    rows = [
        ("Ohlcv.from_pandas(df)", "df.copy()", 5.0,
         alternate(lambda _: v.Ohlcv.from_pandas(df), lambda _: df.copy())),
        ("store.close", "df['close'].tolist()", 1.5,
         alternate(lambda _: store.close, lambda _: df["close"].tolist())),
        ("store.to_pandas()", "df.copy() of that frame", 5.0,
         alternate(lambda _: store.to_pandas(), lambda _: exported.copy())),
        ("store.sort(True), shuffled bars", "df.sort_values('open_time')", 1.0,
         alternate(lambda s: s.sort(True), lambda _: shuffled.sort_values("open_time"),
                   setup=lambda: v.Ohlcv.from_pandas(shuffled))),
        ("store.to_pandas(), fresh process", "df.copy() of that frame", 5.0, first_call()),
    ]
    print(f"{N} bars, best of {REPEAT}, cases alternated")
    print(f"{'operation':<34} {'ms':>8}   {'baseline':<30} {'ms':>8} {'ratio':>7} {'goal':>6}")
    for name, base_name, goal, (t, base) in rows:
        print(f"{name:<34} {t * 1e3:8.1f}   {base_name:<30} {base * 1e3:8.1f} {t / base:7.2f} {goal:6.1f}")


if __name__ == "__main__":
    main()
