"""The runtime context's per-step update, as an indicator step shows it: it reads the bar at the
record's bar index whether or not the cursor was stepped, fails before anything is appended when
there is no bar there, and never moves the cursor."""
import os
import pathlib
import shutil
import subprocess

import pytest

import _lib
import vurek_core as vc
from indicator_bars import ctx_over, make_bars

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
