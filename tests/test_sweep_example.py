"""examples/sweep.py: the grid run as Dask tasks on a local cluster of two worker processes gives
the table of the same grid run in one process, a failed task (inside the library or not) stops
the sweep with the task named, Ctrl-C stops it with one line, and no run leaves a process
behind."""
import contextlib
import importlib.util
import math
import os
import pathlib
import re
import signal
import subprocess
import sys
import textwrap
import time

import pandas as pd
import pytest

EXAMPLE = pathlib.Path(__file__).resolve().parents[1] / "examples" / "sweep.py"
RUN_SECONDS = 240  # a bound for a loaded machine; the run takes a few seconds
EXIT_SECONDS = 30  # for the workers' processes to end after the example has returned
FAILURE_SECONDS = 60  # for a sweep with a failed task to stop; it takes a few seconds
INTERRUPT_SECONDS = 60  # for an interrupted sweep to stop; it takes a second or two
# Floats read back exactly as written (the default from pandas 3 on).
EXACT_FLOATS = {"float_precision": "round_trip"} if int(pd.__version__.split(".")[0]) < 3 else {}


def load_example():
    spec = importlib.util.spec_from_file_location("sweep_example", EXAMPLE)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


sweep = load_example()


@pytest.fixture
def csv_files(tmp_path):
    """Two small instruments of different lengths, as CSV files."""
    paths = []
    for seed, bars in ((11, 400), (12, 300)):
        path = tmp_path / f"walk{seed}.csv"
        sweep.random_walk_frame(bars, seed).to_csv(path, index=False)
        paths.append(path)
    return paths


def group_alive(group):
    try:
        os.killpg(group, 0)
    except ProcessLookupError:
        return False
    return True


def default_sigint():
    signal.signal(signal.SIGINT, signal.SIG_DFL)


def start_example(args, env=None):
    """The example started in a process group of its own, as a terminal starts a command: with
    SIGINT at its default, even where the tests run with it ignored (in the background)."""
    return subprocess.Popen([sys.executable, str(EXAMPLE), *args], stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True, start_new_session=True, env=env,
                            preexec_fn=default_sigint)


def finish_example(proc, timeout):
    """(return code, stdout, stderr) of the started example, and whether a process of its group
    outlived it (the group is killed in any case)."""
    try:
        out, err = proc.communicate(timeout=timeout)
    except subprocess.TimeoutExpired:
        os.killpg(proc.pid, signal.SIGKILL)
        proc.communicate()
        pytest.fail(f"the sweep did not end within {timeout} s")
    deadline = time.monotonic() + EXIT_SECONDS
    while group_alive(proc.pid) and time.monotonic() < deadline:
        time.sleep(0.1)
    leftover = group_alive(proc.pid)
    if leftover:
        os.killpg(proc.pid, signal.SIGKILL)
    return proc.returncode, out, err, leftover


def run_example(args, timeout=RUN_SECONDS, env=None):
    return finish_example(start_example(args, env), timeout)


def sitecustomized_env(tmp_path, source, **variables):
    """The environment of a sweep in whose every process (the example's and its Dask workers')
    `source` runs as sitecustomize, with `variables` set."""
    site = tmp_path / "site"
    site.mkdir()
    (site / "sitecustomize.py").write_text(source)
    path = os.pathsep.join(filter(None, [str(site), os.environ.get("PYTHONPATH")]))
    # Without Dask's profiler: the frames it samples keep their locals, and a sampled function
    # of a stand-in (not the example's code) would keep a Ctx or a Backtest, to be released on
    # the profiler's thread.
    return {**os.environ, "PYTHONPATH": path, "DASK_DISTRIBUTED__WORKER__PROFILE__ENABLED": "False",
            **variables}


def test_two_local_workers_give_the_table_of_one_process(csv_files, tmp_path):
    table_file = tmp_path / "table.csv"
    code, out, err, leftover = run_example(
        ["--workers", "2", "--output", str(table_file), *map(str, csv_files)])
    assert code == 0, err
    assert not leftover, "a process of the sweep outlived it"
    assert "unsendable" not in err  # every object of the library was released on its thread

    expected, _ = sweep.sweep_in_process(sweep.instruments(csv_files, bars=0))
    table = pd.read_csv(table_file, **EXACT_FLOATS)
    pd.testing.assert_frame_equal(table, expected, check_exact=True)
    assert len(table) == 2 * len(sweep.GRID)
    assert table["net_profit"].is_monotonic_decreasing
    assert table["trades"].min() > 0

    summary = out.strip().splitlines()[-1]
    assert summary.startswith(f"{len(table)} tasks (2 instruments x {len(sweep.GRID)} parameter pairs)"
                              " on 2 local worker processes: ")
    assert summary.endswith(" tasks per second")


# The library sizes a Long() or Short() from the last known close and lets an order wait for a
# bar with an open, so a missing price in a CSV file does not make it fail. A sizing rule of
# one's own that reads the close of the order's bar does: it gives NaN units, and the library
# refuses a NaN order that meets an open trade with InternalFailure "InvalidTradeSize(NaN)".
# This module stands in for such a rule in every process of a sweep, the example's and its Dask
# workers', as their sitecustomize.
SIZING_FROM_THE_CLOSE = textwrap.dedent("""\
    import math

    import vurek_core

    LibraryBacktest = vurek_core.Backtest


    class SizedFromTheClose:
        \"\"\"A Backtest whose orders given on a bar without a close are sized from it: NaN.\"\"\"

        def __init__(self, ctx, initial_capital):
            self.backtest = LibraryBacktest(ctx, initial_capital=initial_capital)
            self.closes = ctx.ohlcv.close

        def signal_dict(self, signals):
            self.backtest.signal_dict({
                i: vurek_core.Signal.Size(math.nan) if math.isnan(self.closes[i]) else signal
                for i, signal in signals.items()})

        def __getattr__(self, name):
            return getattr(self.backtest, name)


    vurek_core.Backtest = SizedFromTheClose
    """)


@pytest.fixture
def failing_sweep(csv_files, tmp_path):
    """(CSV files, environment, last line) of a sweep in which one task of 168 fails inside the
    library: the close of bar 250 of `missing-close` is missing, and of its crossovers only
    (40, 200) turns there while it holds a trade."""
    frame = sweep.random_walk_frame(400, seed=11)
    frame.loc[250, "close"] = math.nan
    missing_close = tmp_path / "missing-close.csv"
    frame.to_csv(missing_close, index=False)
    env = sitecustomized_env(tmp_path, SIZING_FROM_THE_CLOSE)
    last_line = ("sweep stopped: the backtest of missing-close with fast=40, slow=200 failed in "
                 "the library: InvalidTradeSize(NaN)")
    return [*map(str, csv_files), str(missing_close)], env, re.escape(last_line)


@pytest.fixture
def price_no_number(csv_files, tmp_path):
    """(CSV files, environment, last line) of a sweep whose tasks on `abc-close` fail with an
    ordinary error: the close of its bar 250 reads "abc". Any of them may be the one named."""
    frame = sweep.random_walk_frame(400, seed=11).astype({"close": object})
    frame.loc[250, "close"] = "abc"
    abc_close = tmp_path / "abc-close.csv"
    frame.to_csv(abc_close, index=False)
    with pytest.raises(Exception) as error:  # an Exception: no failure of the library
        sweep.backtest_crossover(sweep.read_csv_frame(abc_close), 5, 50)
    last_line = (r"sweep stopped: the backtest of abc-close with fast=\d+, slow=\d+ failed: "
                 + re.escape(f"{error.type.__name__}: {error.value}"))
    return [*map(str, csv_files), str(abc_close)], None, last_line


@pytest.mark.parametrize("workers", [2, 0])
@pytest.mark.parametrize("failure", ["failing_sweep", "price_no_number"])
def test_a_failed_task_stops_the_sweep_naming_the_task(failure, workers, request):
    csv, env, last_line = request.getfixturevalue(failure)
    code, out, err, leftover = run_example(["--workers", str(workers), *csv],
                                           timeout=FAILURE_SECONDS, env=env)
    assert code == 1, err
    assert not leftover, "a process of the sweep outlived it"
    assert re.fullmatch(last_line, err.strip().splitlines()[-1]), err
    assert "Compute Failed" not in err  # the one line says it all: no worker logs the error
    assert "tasks per second" not in out  # no table of a partial sweep
    assert "unsendable" not in err  # the failed task's objects were released on its thread


# The first Backtest made in any process of a sweep leaves a file behind: the tasks are running.
MARKING_THE_TASKS = textwrap.dedent("""\
    import os
    import pathlib

    import vurek_core

    LibraryBacktest = vurek_core.Backtest


    def marked_backtest(*args, **kwargs):
        pathlib.Path(os.environ["SWEEP_TASKS_RUNNING"]).touch()
        return LibraryBacktest(*args, **kwargs)


    vurek_core.Backtest = marked_backtest
    """)


@pytest.mark.parametrize("workers, presses", [(2, 1), (2, 2), (0, 1)])
def test_ctrl_c_stops_the_sweep_with_one_line(workers, presses, tmp_path):
    """Ctrl-C, once or twice (the second while the cluster closes), sent as a terminal sends it:
    to the whole process group of the sweep."""
    marker = tmp_path / "tasks-running"
    env = sitecustomized_env(tmp_path, MARKING_THE_TASKS, SWEEP_TASKS_RUNNING=str(marker))
    # 224 tasks of a fraction of a second each on 200,000 bars: the sweep would run for half a
    # minute or more.
    proc = start_example(["--workers", str(workers), "--bars", "200000"], env)
    deadline = time.monotonic() + RUN_SECONDS
    while not marker.exists() and proc.poll() is None and time.monotonic() < deadline:
        time.sleep(0.05)
    with contextlib.suppress(ProcessLookupError):
        for _ in range(presses):
            os.killpg(proc.pid, signal.SIGINT)
            time.sleep(0.3)  # a second press comes while the cluster closes
    code, out, err, leftover = finish_example(proc, INTERRUPT_SECONDS)
    assert marker.exists(), f"no task ran: {err}"
    assert code == 130, err
    assert not leftover, "a process of the sweep outlived it"
    assert err.splitlines() == ["sweep interrupted"]
    assert out == ""  # no table
