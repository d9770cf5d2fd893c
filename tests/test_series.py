"""History rules, seen through the source history of Incr_fn_sma_6783f4: one element per step,
never trimmed, `s[k]` na once k reaches the length (offsets compared unsigned)."""
import math

import pytest

import _lib
from indicator_bars import ctx_over

SMA = _lib.Incr_fn_sma_6783f4


def test_history_is_never_trimmed():
    n = 5000
    values = [float(i % 13) for i in range(n + 1)]
    ctx, _ = ctx_over(values)
    got = SMA(ctx).collect(values, n)
    # At step n + 1 the value n steps back is the very first element, still there.
    assert got[n - 1] == sum(values[:n]) / n
    assert got[n] == (sum(values[:n]) + values[n] - values[0]) / n


@pytest.mark.parametrize(
    "length, values, expected",
    [
        (3, [2.0, 4.0], [math.nan, math.nan]),
        (-1, [2.0, 4.0, 6.0], [-2.0, -6.0, -12.0]),
        (-(2**63), [2.0, 4.0], [2.0 / -(2.0**63), 6.0 / -(2.0**63)]),
    ],
    ids=[
        "an offset at or past the length reads na and takes nothing out",
        "an offset made from a negative length is past every length",
        "the most negative length is past every length too",
    ],
)
def test_offsets_past_the_start_read_na(length, values, expected):
    ctx, _ = ctx_over(values)
    got = SMA(ctx).collect(values, length)
    assert [math.isnan(g) for g in got] == [math.isnan(e) for e in expected]
    assert [g for g in got if not math.isnan(g)] == [e for e in expected if not math.isnan(e)]


def test_a_history_counts_steps_not_bars():
    ctx, _ = ctx_over([1.0, 2.0])
    ind = SMA(ctx)
    ind.next(1.0, 3)
    ind.next(2.0, 3)
    ctx.next()  # still bar 0: the cursor's first step
    assert ind.next(6.0, 3) == 3.0  # three steps, one bar
    assert ind.next(10.0, 3) == 6.0
