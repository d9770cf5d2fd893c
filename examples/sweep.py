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

A task that fails stops the sweep with exit status 1 and one line that names the instrument, the
lengths and the error. The workers of a local cluster do not log it besides; with `--scheduler`,
the cluster's workers log "Compute Failed" for each task that failed, in their own logs. Each task
turns its error into a RuntimeError with that message: an ordinary exception (the TypeError of a
price that is no number, say) as well as a failure inside the library (an `InternalFailure`, a
BaseException), which does not pickle and, let out of a task, would leave the sweep waiting for
that task forever.

Ctrl-C stops the sweep: it closes the client and the cluster, prints "sweep interrupted" and exits
with status 130. The terminal sends the Ctrl-C to the whole process group, but Dask's worker
processes start with SIGINT blocked and leave it to the sweep, which closes them; a Ctrl-C while
the cluster starts or closes takes effect when it has.

Without `--scheduler` the sweep starts a local cluster of `--workers` worker processes (one
thread each: the library holds the interpreter lock while it computes); with it, the sweep runs
on the cluster whose scheduler listens there (its workers need this library installed).
`--workers 0` runs the same grid in this process, without Dask.

It prints the results, best net profit first, and the tasks per second.
"""
import argparse
import contextlib
import logging
import pathlib
import random
import signal
import sys
import threading
import time
import traceback
from multiprocessing import resource_tracker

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
    """One task: `backtest_crossover`, with any error of it (a failure of the library, or an
    ordinary exception such as the TypeError of a price that is no number) turned into a
    RuntimeError that names the task. InternalFailure does not pickle (Dask's fallback rebuilds
    it, but its client cannot raise a BaseException from its event loop, and `gather` never
    returns); a builtin exception pickles, and unpickles where the example's own classes are
    unknown. KeyboardInterrupt and SystemExit pass through."""
    # Taken where the task runs: a class sent along with the task would arrive as a copy, of
    # which the library's failures are no instance.
    failure_class = library_failure_class()
    try:
        return backtest_crossover(frame, fast, slow)
    except (failure_class, Exception) as error:
        task = f"the backtest of {name} with fast={fast}, slow={slow}"
        if isinstance(error, failure_class):
            message = f"{task} failed in the library: {error}"
        else:
            message = f"{task} failed: {type(error).__name__}: {error}"
        # The traceback holds the frames of the failed call: clear them, so that its Ctx and
        # Backtest are released here, on their own thread.
        traceback.clear_frames(error.__traceback__)
    # Raised outside the handler, so that the error is not kept as the context of the new one.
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


def quiet_closing(dask_worker):
    """Run in a local worker: it logs nothing once it closes, nor the error of a failed task.
    Closed in the middle of a task (a sweep stopped early, by a Ctrl-C or a failed task), it
    would warn that it cancelled the task; a heartbeat cut short by the close logs a traceback;
    and the sweep names a failed task and its error itself, in one line."""
    from distributed.core import Status

    def open_worker(record):
        if record.getMessage().startswith("Compute Failed"):
            return False
        return dask_worker.status not in (Status.closing, Status.closed)

    for handler in logging.getLogger("distributed").handlers:
        handler.addFilter(open_worker)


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


@contextlib.contextmanager
def sigint_held_back():
    """Runs the block with SIGINT blocked on this thread (and on the threads started from it);
    a SIGINT that comes meanwhile is raised again when the block has ended."""
    held_back = []
    previous = signal.signal(signal.SIGINT, lambda signum, frame: held_back.append(signum))
    signal.pthread_sigmask(signal.SIG_BLOCK, [signal.SIGINT])
    try:
        yield
    finally:
        # A SIGINT that came while it was blocked is delivered here, to the handler above.
        signal.pthread_sigmask(signal.SIG_UNBLOCK, [signal.SIGINT])
        signal.signal(signal.SIGINT, previous)
    if held_back:
        signal.raise_signal(signal.SIGINT)


def resend_dropped_interrupts():
    """Installs an unraisable hook under which a KeyboardInterrupt that Python dropped (raised
    while a garbage collector's callback or a finalizer ran, such as Dask's in this process, whose
    exceptions are only reported) is sent again, to be raised where it can be."""
    report = sys.unraisablehook

    def hook(unraisable):
        if not issubclass(unraisable.exc_type, KeyboardInterrupt):
            report(unraisable)
            return
        # Sent a little later, from another thread (sent from here, it would be dropped again),
        # after a random delay, which no periodic work of this process stays in step with.
        resend = threading.Timer(random.uniform(0.01, 0.1), signal.pthread_kill,
                                 (threading.main_thread().ident, signal.SIGINT))
        resend.daemon = True
        resend.start()

    sys.unraisablehook = hook


def silence_logging():
    """No more log records from this process: Dask's logs of a client and a cluster closed while
    tasks are still queued or running (tracebacks of comms closed under them, of futures never
    retrieved) say nothing the sweep's own message does not."""
    logging.disable(logging.CRITICAL)


@contextlib.contextmanager
def dask_client(workers, scheduler):
    """(client, where its tasks run): a client of the cluster at `scheduler`, or of a new local
    cluster of `workers` processes. Both are closed on the way out, quietly if the sweep stops
    early."""
    import dask
    from distributed import Client, LocalCluster

    cluster_and_client = contextlib.ExitStack()
    try:
        if scheduler is not None:
            client = cluster_and_client.enter_context(Client(scheduler, timeout="30s"))
            client.wait_for_workers(1, timeout="60s")
            yield client, f"on the cluster at {scheduler}"
        else:
            # Held back while the cluster starts, SIGINT is blocked on the threads it starts and
            # in the worker processes they spawn (a signal mask outlives fork and exec): the
            # Ctrl-C that a terminal sends to the whole process group reaches this process
            # alone, which closes the workers, instead of each printing its own traceback.
            # multiprocessing unblocks SIGINT on the thread that starts its resource tracker,
            # which would be Dask's thread that spawns the first worker: start it here, before.
            resource_tracker.ensure_running()
            # Without the active memory manager, which drops the extra copies of the frames: the
            # workers would fetch them from each other while the tasks run, and a transfer cut
            # short by a worker that closes makes the other log a traceback.
            memory_manager_off = {"distributed.scheduler.active-memory-manager.start": False}
            with sigint_held_back(), dask.config.set(memory_manager_off):
                # No dashboard; the scheduler's bare HTTP server takes a free port (the default
                # one taken, it would warn).
                cluster = cluster_and_client.enter_context(LocalCluster(
                    n_workers=workers, threads_per_worker=1, processes=True,
                    dashboard_address=None, scheduler_kwargs={"dashboard_address": ":0"}))
                client = cluster_and_client.enter_context(Client(cluster))
                client.run(quiet_closing)
            yield client, f"on {workers} local worker process{'es' if workers > 1 else ''}"
    except BaseException:
        # The sweep stops early (a failed task, a Ctrl-C): its tasks still queued or running are
        # dropped, of which Dask would log at length while the client and the cluster close.
        silence_logging()
        raise
    finally:
        # A close cut short leaves Dask's exit handlers waiting for it: a Ctrl-C meanwhile is
        # held back until the client and the cluster are closed (a second or so).
        with sigint_held_back():
            cluster_and_client.close()


def run(frames, workers, scheduler):
    """(table, seconds of the tasks, where they ran)."""
    if scheduler is None and workers == 0:
        return (*sweep_in_process(frames), "in this process, without Dask")
    with dask_client(workers, scheduler) as (client, where):
        return (*sweep_on_dask(client, frames), where)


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
    resend_dropped_interrupts()
    try:
        frames = instruments(args.csv, args.bars)
        table, seconds, where = run(frames, args.workers, args.scheduler)
    except KeyboardInterrupt:
        # The client and the cluster, if any, have been closed on the way out; what is left is
        # to exit, which another Ctrl-C would only cut short.
        signal.signal(signal.SIGINT, signal.SIG_IGN)
        silence_logging()
        print("sweep interrupted", file=sys.stderr)
        sys.exit(130)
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
