"""examples/sweep.py: the grid run as Dask tasks on a local cluster of two worker processes gives
the table of the same grid run in one process, and the run leaves no process behind."""
import importlib.util
import os
import pathlib
import signal
import subprocess
import sys
import time

import pandas as pd
import pytest

EXAMPLE = pathlib.Path(__file__).resolve().parents[1] / "examples" / "sweep.py"
RUN_SECONDS = 240  # a bound for a loaded machine; the run takes a few seconds
EXIT_SECONDS = 30  # for the workers' processes to end after the example has returned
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


def run_example(args):
    """(return code, stdout, stderr) of the example run in a process group of its own, and
    whether a process of that group outlived it (the group is killed in any case)."""
    proc = subprocess.Popen([sys.executable, str(EXAMPLE), *args], stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True, start_new_session=True)
    try:
        out, err = proc.communicate(timeout=RUN_SECONDS)
    except subprocess.TimeoutExpired:
        os.killpg(proc.pid, signal.SIGKILL)
        proc.communicate()
        pytest.fail(f"the sweep did not end within {RUN_SECONDS} s")
    deadline = time.monotonic() + EXIT_SECONDS
    while group_alive(proc.pid) and time.monotonic() < deadline:
        time.sleep(0.1)
    leftover = group_alive(proc.pid)
    if leftover:
        os.killpg(proc.pid, signal.SIGKILL)
    return proc.returncode, out, err, leftover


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
