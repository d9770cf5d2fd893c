"""History rules, seen through the source history of Incr_fn_sma_6783f4: one element per step,
never trimmed, `s[k]` na once k reaches the length (offsets compared unsigned)."""
import gc
import math

import pytest

import _lib
from indicator_bars import ctx_over, same_list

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
    assert same_list(SMA(ctx).collect(values, length), expected)


def test_a_history_counts_steps_not_bars():
    ctx, _ = ctx_over([1.0, 2.0])
    ind = SMA(ctx)
    ind.next(1.0, 3)
    ind.next(2.0, 3)
    ctx.next()  # still bar 0: the cursor's first step
    assert ind.next(6.0, 3) == 3.0  # three steps, one bar
    assert ind.next(10.0, 3) == 6.0


def _steps(ind, values, lengths):
    return [ind.next(x, n) for x, n in zip(values, lengths)]


def test_long_histories_survive_growth_and_reuse_of_dropped_instances_memory():
    # 70,000 steps take every history through several growths of its block; lengths that reach
    # back to the first element show that nothing was lost on the way. An instance built after
    # one was dropped runs on the memory the first one left behind and must not see its values.
    n = 70_000
    values = [float((i * 7919) % 1009) - 500.0 for i in range(n)]
    lengths = [i if i % 1000 == 999 else 5 for i in range(n)]
    ctx, _ = ctx_over([1.0])
    first = _steps(SMA(ctx), values, lengths)
    # A running model of the rolling-mean state over the same steps.
    expected, total, count = [], 0.0, 0
    for i, (x, k) in enumerate(zip(values, lengths)):
        count += 1
        old = values[i - k] if k <= i else math.nan
        total = total + x
        total = total - (0.0 if math.isnan(old) else old)
        expected.append(math.nan if count < k else total / k)
    assert same_list(first, expected)
    gc.collect()
    assert same_list(_steps(SMA(ctx), values, lengths), expected)
    # A walk of known length reserves its blocks up front; on reused memory too.
    walk_ctx, _ = ctx_over([0.0] * 20_000)
    walked = SMA(walk_ctx).collect(values, 3)
    again_ctx, _ = ctx_over([0.0] * 20_000)
    assert same_list(SMA(again_ctx).collect(values, 3), walked)
    assert walked[2] == (values[0] + values[1] + values[2]) / 3
