"""The runtime context's per-step update, as an indicator step shows it: it reads the bar at the
record's bar index whether or not the cursor was stepped, fails before anything is appended when
there is no bar there, and never moves the cursor; a step reads only the series it declares; and
each of the twelve built-in series (five of which no indicator reads) takes its element from the
bar, seen through a small C++ probe."""
import os
import pathlib
import shutil
import subprocess

import pytest

import _lib
import vurek_core as vc
from indicator_bars import ctx_over, make_bars, same

SMA = _lib.Incr_fn_sma_6783f4


def failure(call):
    with pytest.raises(BaseException) as e:
        call()
    assert type(e.value).__name__ == "InternalFailure"
    return str(e.value)


def test_update_before_the_first_cursor_step_reads_bar_zero():
    ctx, _ = ctx_over([1.0, 2.0])
    ind = SMA(ctx)
    assert ind.next(7.0, 1) == 7.0
    assert (ctx.bar_index, ctx.is_initialized) == (0, False)
    assert ctx.next() == 0  # the cursor's first step still goes to bar 0


def test_update_reads_the_cursor_index_not_the_next_step_target():
    ctx, store = ctx_over([1.0, 2.0, 3.0])
    ctx.skip(vc.CtxSkip.bar_index(2))
    ind = SMA(ctx)
    assert ind.next(1.0, 1) == 1.0  # bar 2 is there
    store.pop()
    # The next cursor step would go to bar 0, but the update reads bar 2, which is gone.
    assert "no bar" in failure(lambda: ind.next(1.0, 1))
    assert (ctx.bar_index, ctx.is_initialized) == (2, False)


def test_update_on_an_empty_store_fails_and_appends_nothing():
    ctx = vc.Ctx()
    ind = SMA(ctx)
    for _ in range(3):
        failure(lambda: ind.next(9.0, 1))
    ctx.ohlcv.push(make_bars([1.0])[0])
    # The failed steps left no element behind: the first real step is the first of the history.
    assert ind.next(2.0, -1) == -2.0


def test_updates_continue_the_same_histories_across_a_rewind():
    ctx, _ = ctx_over([1.0, 2.0, 3.0])
    ind = SMA(ctx)
    assert ind.collect([1.0, 2.0, 3.0], -1) == [-1.0, -3.0, -6.0]
    ctx.reset()
    assert ind.collect([1.0, 2.0, 3.0], -1) == [-7.0, -9.0, -12.0]


# ---- declared bar inputs --------------------------------------------------------------------

SRC = pathlib.Path(__file__).resolve().parent.parent / "src"
CXX = shutil.which(os.environ.get("CXX", "c++")) or shutil.which("g++")


@pytest.mark.skipif(CXX is None or not SRC.is_dir(), reason="needs a C++ compiler and the sources")
@pytest.mark.parametrize(
    "reads, body, compiles",
    [
        ("vurek::High, vurek::Close", "return rt.close()[1] + rt.high()[0];", True),
        ("vurek::High", "return rt.close()[0];", False),
        ("vurek::High", "return rt.get<vurek::Low>()[0];", False),
        ("", "return rt.open()[0];", False),
        ("", "rt.advance_bar(); return 0.0;", True),
    ],
    ids=["declared", "undeclared-named", "undeclared-get", "none-declared", "reads-nothing"],
)
def test_a_step_can_read_only_the_bar_series_it_declares(tmp_path, reads, body, compiles):
    source = tmp_path / "step.cpp"
    source.write_text(
        '#include "runtime/ctx.hpp"\n'
        f"double step(vurek::RuntimeCtx<vurek::Reads<{reads}>>& rt) {{ {body} }}\n"
    )
    # The compiler runs without the sanitizer runtimes a test run may preload.
    env = {k: v for k, v in os.environ.items() if k != "LD_PRELOAD"}
    out = subprocess.run([CXX, "-std=c++20", "-fsyntax-only", f"-I{SRC}", str(source)],
                         capture_output=True, text=True, env=env)
    assert (out.returncode == 0) == compiles, out.stderr[-2000:]


# ---- the built-in series of a bar -----------------------------------------------------------

NAN = float("nan")
SERIES = ("open", "high", "low", "close", "volume", "hl2", "hlc3", "hlcc4", "bar_index",
          "last_bar_index", "open_time", "close_time")
PROBE = pathlib.Path(__file__).resolve().parent / "runtime_series_probe.cpp"
# (index, open, high, low, close, volume, open time, close time), a time as (days, seconds,
# nanos) since the epoch or None.
PROBE_BARS = [
    (0, 1.5, 3.0, 1.0, 2.0, 10.0, (19000, 60, 1_500_000), None),
    (7, 2.0, 2.5, 0.5, 1.0, NAN, (-1, 86399, 999_999_999), (0, 0, 0)),  # before the epoch
    (8, 0.1, 0.7, 0.3, 0.2, 0.0, None, (-3, 5, 1)),
    (9, 4.0, NAN, 1.0, 2.0, 5.0, (1, 2, 999_999), (20000, 86399, 999_000_000)),
]
STORE_SIZE = 12


def millis(t):
    """Whole milliseconds since the epoch, rounded towards negative infinity."""
    if t is None:
        return None
    days, seconds, nanos = t
    return ((days * 86400 + seconds) * 10**9 + nanos) // 10**6


def expected_elements(bar):
    index, o, h, l, c, v, open_time, close_time = bar
    return (o, h, l, c, v, (h + l) * 0.5, ((h + l) + c) / 3.0, (c + ((h + l) + c)) * 0.25,
            index, STORE_SIZE - 1, millis(open_time), millis(close_time))


def parse_element(text, is_float):
    if is_float:
        return float.fromhex(text)
    return None if text == "None" else int(text)


def probe_arg(t):
    return "-" if t is None else ":".join(str(x) for x in t)


@pytest.mark.skipif(CXX is None or not SRC.is_dir(), reason="needs a C++ compiler and the sources")
def test_each_step_appends_the_bar_element_of_every_built_in_series(tmp_path):
    exe = tmp_path / "probe"
    env = {k: v for k, v in os.environ.items() if k != "LD_PRELOAD"}
    build = subprocess.run(
        [CXX, "-std=c++20", f"-I{SRC}", str(PROBE), str(SRC / "runtime" / "series.cpp"),
         str(SRC / "base" / "time.cpp"), "-o", str(exe)],
        capture_output=True, text=True, env=env)
    assert build.returncode == 0, build.stderr[-2000:]
    args = [str(STORE_SIZE)]
    for index, *prices, open_time, close_time in PROBE_BARS:
        args += [str(index), *(repr(p) for p in prices), probe_arg(open_time), probe_arg(close_time)]
    out = subprocess.run([str(exe), *args], capture_output=True, text=True, env=env, check=True)
    lines = out.stdout.splitlines()
    assert len(lines) == len(PROBE_BARS)
    previous = (NAN,) * 8 + (None,) * 4  # one step back from the first is na
    for line, bar in zip(lines, PROBE_BARS):
        printed = [parse_element(text, i // 2 < 8) for i, text in enumerate(line.split())]
        expected = expected_elements(bar)
        for name, now, before, e, p in zip(SERIES, printed[::2], printed[1::2], expected, previous):
            assert same(now, e), (name, bar, now, e)
            assert same(before, p), (name, bar, before, p)
        previous = expected
