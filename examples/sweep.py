"""A parameter sweep on Dask: a grid of moving-average crossovers over a few instruments.

    python examples/sweep.py [--workers N] [--bars N] [--scheduler ADDRESS] [--output FILE] [CSV ...]

Without CSV files it makes four seeded random walks of `--bars` hourly bars; a CSV file holds one
instrument, with the columns `Ohlcv.from_pandas` reads (`open_time` or `time`, `open`, `high`,
`low`, `close`, `volume`, optionally `close_time`; times without a zone are taken as UTC).

Each task backtests one pair of lengths on one instrument: long while the fast simple average is
above the slow one, short while it is below. The library's objects belong to the thread that made
them and do not pickle, so a task receives a pandas frame, builds its own bar store, indicators
and backtest from it, and returns plain numbers. The frames are scattered to the workers once;
the tasks refer to them.

A failure inside the library (an `InternalFailure`, a BaseException) does not pickle; let out of
a task, it would leave the sweep waiting for that task forever. Each task turns it into a
RuntimeError that names the instrument and the lengths, and the sweep stops with that message
and exit status 1.

Without `--scheduler` the sweep starts a local cluster of `--workers` worker processes (one
thread each: the library holds the interpreter lock while it computes); with it, the sweep runs
on the cluster whose scheduler listens there (its workers need this library installed).
`--workers 0` runs the same grid in this process, without Dask.

It prints the results, best net profit first, and the tasks per second.
"""
import argparse
import pathlib
import sys
import time
import traceback

import numpy as np
import pandas as pd

FAST_LENGTHS = (5, 10, 15, 20, 25, 30, 35, 40)
SLOW_LENGTHS = (50, 75, 100, 125, 150, 175, 200)
GRID = [(fast, slow) for fast in FAST_LENGTHS for slow in SLOW_LENGTHS]
INITIAL_CAPITAL = 10_000.0
RESULT_COLUMNS = ["instrument", "fast", "slow", "net_profit", "trades", "win_rate", "sharpe"]


# ---- instruments ------------------------------------------------------------------------------


def random_walk_frame(bars, seed):
    """Hourly bars of a seeded random walk: each bar opens at the previous close."""
    rng = np.random.default_rng(seed)
    close = 100.0 * np.exp(np.cumsum(rng.normal(0.0, 0.01, bars)))
    open_ = np.concatenate(([100.0], close[:-1]))
    spread = np.abs(rng.normal(0.0, 0.003, bars))
    return pd.DataFrame({
        "open_time": pd.date_range("2020-01-01", periods=bars, freq="h", tz="UTC"),
        "open": open_,
        "high": np.maximum(open_, close) * (1.0 + spread),
        "low": np.minimum(open_, close) * (1.0 - spread),
        "close": close,
        "volume": rng.uniform(1_000.0, 2_000.0, bars),
    })


def read_csv_frame(path):
    """One instrument from a CSV file; its time columns become UTC datetimes."""
    frame = pd.read_csv(path)
    for column in ("open_time", "close_time", "time"):
        if column in frame:
            frame[column] = pd.to_datetime(frame[column], utc=True)
    return frame


def instruments(csv_paths, bars):
    """{name: frame}: the CSV files by their names, or four random walks."""
    if csv_paths:
        return {pathlib.Path(p).stem: read_csv_frame(p) for p in csv_paths}
    return {f"walk-{k}": random_walk_frame(bars, seed=k) for k in range(1, 5)}


# ---- one task ---------------------------------------------------------------------------------


def instrument_sym():
    """Prices rounded to 0.0001 and sizes to 0.0001 units, which suits any price level."""
    import vurek_core as vc

    sym = vc.Sym()
    sym.min_tick = 0.0001
    sym.min_qty = 0.0001
    sym.price_scale = 10_000.0
    return sym


def crossover_signals(fast_mean, slow_mean):
    """{bar index: signal}: long where the fast average turns above the slow one, short where it
    turns below (no signal while either average is na or where they are equal)."""
    import vurek_core as vc

    side = np.sign(fast_mean - slow_mean)
    previous = np.concatenate(([0.0], side[:-1]))
    turns = np.flatnonzero((side != previous) & (side != 0.0) & ~np.isnan(side))
    return {int(i): vc.Signal.Long() if side[i] > 0 else vc.Signal.Short() for i in turns}


def backtest_crossover(frame, fast, slow):
    """(net profit, closed trades, win rate, Sharpe ratio per bar) of one crossover on one frame;
    the library's objects are made, used and released in this call, on this thread."""
    import _lib
    import vurek_core as vc

    store = vc.Ohlcv.from_pandas(frame)
    ctx = vc.Ctx(store, instrument_sym())
    close = frame["close"].to_numpy(dtype=float)
    # Each walk moves the one cursor of the Ctx to the last bar: reset it before the next.
    fast_mean = np.asarray(_lib.Incr_fn_sma_6783f4(ctx).collect(close, fast))
    ctx.reset()
    slow_mean = np.asarray(_lib.Incr_fn_sma_6783f4(ctx).collect(close, slow))
    ctx.reset()
    backtest = vc.Backtest(ctx, initial_capital=INITIAL_CAPITAL)
    backtest.signal_dict(crossover_signals(fast_mean, slow_mean))
    outcome = (backtest.net_profit, len(backtest.closed_trades), backtest.win_rate,
               backtest.sharpe_ratio(0.0))
    # Dask's profiler may hold this call's frame after it returns, and an object of the library
    # released on another thread is left in place: release them here, on their own thread.
    del backtest, ctx
    return outcome


def library_failure_class():
    """The class of the library's InternalFailure. It is no attribute of the module, so it is taken
    from a failure provoked here (a Ctx without bars has no bar under its cursor)."""
    import vurek_core as vc

    try:
        vc.Ctx().bar
    except BaseException as failure:
        return type(failure)
    raise AssertionError("a Ctx without bars gave a bar")


def backtest_task(name, frame, fast, slow):
    """One task: `backtest_crossover`, with a failure of the library turned into a RuntimeError
    that names the task. InternalFailure does not pickle (Dask's fallback rebuilds it, but its
    client cannot raise a BaseException from its event loop, and `gather` never returns); a
    builtin exception pickles, and unpickles where the example's own classes are unknown."""
    # Taken where the task runs: a class sent along with the task would arrive as a copy, of
    # which the library's failures are no instance.
    failure_class = library_failure_class()
    try:
        return backtest_crossover(frame, fast, slow)
    except failure_class as failure:
        message = (f"the backtest of {name} with fast={fast}, slow={slow} failed in the "
                   f"library: {failure}")
        # The traceback holds the frames of the failed call: clear them, so that its Ctx and
        # Backtest are released here, on their own thread.
        traceback.clear_frames(failure.__traceback__)
    # Raised outside the handler, so that the failure is not kept as the context of the error.
    raise RuntimeError(message)


# ---- the grid ---------------------------------------------------------------------------------


def results_table(keys, outcomes):
    """The results of (instrument, fast, slow) keys, best net profit first (ties in key order)."""
    rows = [key + outcome for key, outcome in zip(keys, outcomes)]
    table = pd.DataFrame(rows, columns=RESULT_COLUMNS)
    table = table.sort_values(["net_profit", "instrument", "fast", "slow"],
                              ascending=[False, True, True, True], kind="mergesort")
    return table.reset_index(drop=True)


def task_keys(frames, grid):
    return [(name, fast, slow) for name in frames for fast, slow in grid]


def sweep_in_process(frames, grid=GRID):
    """(table, seconds): the grid run here, one task after the other."""
    keys = task_keys(frames, grid)
    start = time.perf_counter()
    outcomes = [backtest_task(n, frames[n], f, s) for n, f, s in keys]
    seconds = time.perf_counter() - start
    return results_table(keys, outcomes), seconds


def import_library():
    """Loads the library in a worker before the clock starts."""
    import _lib  # noqa: F401
    import vurek_core  # noqa: F401


def sweep_on_dask(client, frames, grid=GRID):
    """(table, seconds of the tasks): the grid run as Dask tasks. The frames go to every worker
    once, before the tasks, which refer to them."""
    client.run(import_library)
    scattered = client.scatter(frames, broadcast=True)
    keys = task_keys(frames, grid)
    start = time.perf_counter()
    futures = [client.submit(backtest_task, n, scattered[n], f, s) for n, f, s in keys]
    outcomes = client.gather(futures)
    seconds = time.perf_counter() - start
    return results_table(keys, outcomes), seconds


def run(frames, workers, scheduler):
    """(table, seconds of the tasks, where they ran)."""
    if scheduler is None and workers == 0:
        return (*sweep_in_process(frames), "in this process, without Dask")

    from distributed import Client, LocalCluster

    if scheduler is not None:
        with Client(scheduler, timeout="30s") as client:
            client.wait_for_workers(1, timeout="60s")
            return (*sweep_on_dask(client, frames), f"on the cluster at {scheduler}")
    with LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                      dashboard_address=None) as cluster, Client(cluster) as client:
        plural = "es" if workers > 1 else ""
        return (*sweep_on_dask(client, frames), f"on {workers} local worker process{plural}")


def parse_args(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--workers", type=int, default=4,
                        help="local worker processes (0: run in this process without Dask); "
                        "not used with --scheduler")
    parser.add_argument("--bars", type=int, default=100_000,
                        help="bars of each random-walk instrument (without CSV files)")
    parser.add_argument("--scheduler", help="address of a running Dask scheduler")
    parser.add_argument("--output", help="also write the table to this CSV file")
    parser.add_argument("csv", nargs="*", help="CSV files, one instrument each")
    args = parser.parse_args(argv)
    if args.workers < 0:
        parser.error("--workers must be 0 or more")
    return args


def main(argv=None):
    args = parse_args(argv)
    frames = instruments(args.csv, args.bars)
    try:
        table, seconds, where = run(frames, args.workers, args.scheduler)
    except RuntimeError as error:
        # A task failed (the cluster has been closed on the way out): its message says which.
        sys.exit(f"sweep stopped: {error}")
    print(table.to_string(max_rows=20, float_format=lambda v: f"{v:.4f}"))
    if args.output:
        table.to_csv(args.output, index=False)
    print(f"{len(table)} tasks ({len(frames)} instruments x {len(table) // len(frames)} "
          f"parameter pairs) {where}: {seconds:.2f} s, {len(table) / seconds:.1f} tasks per second")
    return table


if __name__ == "__main__":
    main(sys.argv[1:])
