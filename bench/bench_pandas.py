"""pandas exchange on 1,000,000 minute bars: `Ohlcv.from_pandas` of a frame with
`datetime64[ns, UTC]` time columns and float64 prices against `df.copy()`, the column getter
`store.close` against `df['close'].tolist()`, `store.to_pandas()` against `df.copy()` of the
frame it gives, and `Ohlcv.sort` of shuffled bars against `df.sort_values('open_time')`. Cases
alternate; each row prints the best of several runs in ms, the baseline measured in this run, the
ratio and its goal, marked met or missed in this run. The last two rows time `from_pandas` and `to_pandas` as the first call of a
fresh process (the frame made, nothing converted yet) against `df.copy()` as the first call of
another: the median of several processes, the kinds of process in turn.

    PYTHONPATH=build-NAME:python python3 bench/bench_pandas.py [bars]

With `--builds`, it compares builds of the library instead: each run is a fresh process per
build, the builds in turn, that times its first `from_pandas` and then its best warm call against
the best `df.copy()`; it prints the medians per build and the first call's ratio to that of the
first build named.

    python3 bench/bench_pandas.py --builds build-OLD build-NEW [--runs 7] [--bars N]
"""

import argparse
import gc
import os
import statistics
import subprocess
import sys
import time

import numpy as np
import pandas as pd

import vurek_core as v
from goals import goal

N = int(sys.argv[1]) if len(sys.argv) > 1 and sys.argv[1].isdigit() else 1_000_000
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


# One process per timing: what the call needs is made first (the frame, and for `to_pandas` the
# store and the frame it gives, built by pandas alone); then one call is timed.
FIRST_CALL = """
import sys, time
sys.path[:0] = {path!r}
import bench_pandas as b
df = b.frame(b.N)
if {case!r} == "from_pandas":
    call = lambda: b.v.Ohlcv.from_pandas(df)
elif {case!r} == "to_pandas":
    call = b.v.Ohlcv.from_pandas(df).to_pandas
elif {case!r} == "copy of the frame to_pandas gives":
    call = df.astype({{"open_time": "datetime64[us, UTC]", "close_time": "datetime64[us, UTC]"}}).copy
else:
    call = df.copy
t0 = time.perf_counter(); call(); print(time.perf_counter() - t0)
"""


def run_child(code, pythonpath=None):
    env = dict(os.environ)
    if pythonpath is not None:
        env["PYTHONPATH"] = pythonpath
    out = subprocess.run([sys.executable, "-c", code, str(N)], capture_output=True, text=True,
                         check=True, env=env)
    return [float(x) for x in out.stdout.split()]


def first_call(case, baseline):
    """`case` and `baseline` each as the first call of its own fresh process, median of REPEAT,
    the two kinds of process in turn."""
    path = [__file__.rsplit("/", 1)[0]] + sys.path
    times = {case: [], baseline: []}
    for _ in range(REPEAT):
        for name in times:
            times[name] += run_child(FIRST_CALL.format(path=path, case=name))
    return statistics.median(times[case]), statistics.median(times[baseline])


# One run of a build: its first `from_pandas` of the process, then the best of REPEAT warm calls
# and of as many `df.copy()`, in turn.
BUILD_RUN = """
import sys, time
sys.path.insert(0, {bench!r})
import bench_pandas as b
df = b.frame(b.N)
t0 = time.perf_counter(); b.v.Ohlcv.from_pandas(df); first = time.perf_counter() - t0
warm, copy = b.alternate(lambda _: b.v.Ohlcv.from_pandas(df), lambda _: df.copy())
print(first, warm, copy)
"""


def compare_builds(builds, runs):
    here = os.path.dirname(os.path.abspath(__file__))
    python_dir = os.path.join(os.path.dirname(here), "python")
    results = {build: [] for build in builds}
    for _ in range(runs):
        for build in builds:
            path = os.pathsep.join([os.path.abspath(build), python_dir])
            results[build].append(run_child(BUILD_RUN.format(bench=here), pythonpath=path))
    base = statistics.median(first for first, _, _ in results[builds[0]])
    print(f"{N} bars, {runs} fresh processes per build, builds in turn; medians")
    print(f"{'build':<28} {'first call ms':>13} {'range':>15} {'vs ' + builds[0]:>14}"
          f" {'warm ns/bar':>11} {'warm / df.copy()':>16}")
    for build, rows in results.items():
        first = [r[0] for r in rows]
        warm = statistics.median(r[1] for r in rows)
        ratio = statistics.median(r[1] / r[2] for r in rows)
        print(f"{build:<28} {statistics.median(first) * 1e3:13.1f} "
              f"{min(first) * 1e3:7.1f}-{max(first) * 1e3:<7.1f} "
              f"{statistics.median(first) / base:14.2f} {warm / N * 1e9:11.1f} {ratio:16.2f}")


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
        ("Ohlcv.from_pandas(df), fresh process", "df.copy(), fresh process", 5.0,
         first_call("from_pandas", "copy")),
        ("store.to_pandas(), fresh process", "df.copy() of that frame", 5.0,
         first_call("to_pandas", "copy of the frame to_pandas gives")),
    ]
    print(f"{N} bars, best of {REPEAT} (fresh processes: median), cases alternated")
    print(f"{'operation':<34} {'ms':>8}   {'baseline':<30} {'ms':>8} {'ratio':>7}  goal")
    for name, base_name, limit, (t, base) in rows:
        print(f"{name:<34} {t * 1e3:8.1f}   {base_name:<30} {base * 1e3:8.1f} {t / base:7.2f}  "
              f"{goal(t / base, limit)}")


if __name__ == "__main__":
    parser = argparse.ArgumentParser(description="the pandas exchange, timed")
    parser.add_argument("bars", nargs="?", type=int)
    parser.add_argument("--bars", dest="bars_option", type=int)
    parser.add_argument("--builds", nargs="+", help="build folders to compare, the first the base")
    parser.add_argument("--runs", type=int, default=7, help="fresh processes per build")
    args = parser.parse_args()
    N = args.bars_option or args.bars or N
    if args.builds:
        compare_builds(args.builds, args.runs)
    else:
        main()
