"""Moving averages: Incr_fn_sma_6783f4 over the rolling-mean state."""
import math
import random

import pytest

import _lib
from indicator_bars import ctx_over, same_list

SMA = _lib.Incr_fn_sma_6783f4
NAN = float("nan")
INF = float("inf")


def sma_model(values, lengths):
    """The rolling-mean state step by step: the current value goes in before the value `length`
    steps back comes out; na counts as 0 in the sum, and the mean waits for `length` values
    that are not na."""
    out, history, count, total = [], [], 0, 0.0
    for x, n in zip(values, lengths):
        history.append(x)
        if not math.isnan(x):
            count += 1
        old = history[-1 - n] if 0 <= n < len(history) else NAN
        if not math.isnan(total):
            total = total + (0.0 if math.isnan(x) else x)
        if not math.isnan(total):
            total = total - (0.0 if math.isnan(old) else old)
        rolling = NAN if count < n else total
        out.append(NAN if math.isnan(rolling) else rolling / float(n))
    return out


def collect(values, length=None):
    ctx, _ = ctx_over([1.0] * len(values))
    return SMA(ctx).collect(values, length)


@pytest.mark.parametrize(
    "values, length, expected",
    [
        ([1.0, 2.0, 3.0, 4.0], 3, [NAN, NAN, 2.0, 3.0]),
        ([1.0, NAN, 2.0, 3.0], 3, [NAN, NAN, NAN, 5.0 / 3.0]),
        ([5.0, NAN], 1, [5.0, 0.0]),
        ([1.0, 2.0, 3.0], 0, [NAN, NAN, NAN]),
        ([1.0, 2.0], -2, [-0.5, -1.5]),
        ([1.0, 1.0, INF, 1.0, 1.0, 1.0], 2, [NAN, 1.0, INF, INF, NAN, NAN]),
    ],
    ids=[
        "warm-up then the mean of the last three",
        "a na delays the warm-up and counts as 0 in the window",
        "after the warm-up a na counts as 0",
        "length 0 is na on every step",
        "a negative length never takes a value out and divides by the length",
        "an infinity leaving the window makes the sum na for good",
    ],
)
def test_sma_values(values, length, expected):
    assert same_list(collect(values, length), expected)


def test_default_length_is_14():
    values = [float(i) for i in range(1, 21)]
    got = collect(values)
    assert all(math.isnan(v) for v in got[:13])
    assert got[13] == sum(values[:14]) / 14.0
    assert same_list(got, collect(values, 14))


def test_collect_without_source_is_na_throughout_and_never_warms_up():
    ctx, _ = ctx_over([1.0] * 20)
    ind = SMA(ctx)
    assert all(math.isnan(v) for v in ind.collect(_11842_length=1))
    ctx.reset()
    # The count of values that were not na stayed 0: one value is not enough for length 2.
    assert same_list(ind.collect([3.0, 5.0], 2), [NAN, 4.0] + [2.5] + [0.0] * 17)


def test_running_sum_rounding_matches_the_incremental_order_exactly():
    rng = random.Random(7)
    values = [rng.uniform(-1e6, 1e6) * (1e-9 if i % 11 == 0 else 1.0) for i in range(3000)]
    for i in range(0, 3000, 97):
        values[i] = NAN
    assert same_list(collect(values, 20), sma_model(values, [20] * len(values)))


def test_a_length_changed_between_calls_works_on_the_same_sum():
    values = [float(v) for v in [3, 8, 1, 9, 4, 7, 2, 6, 5, 10]]
    lengths = [3, 3, 3, 2, 5, 5, 1, 4, 4, 4]
    ctx, _ = ctx_over(values)
    ind = SMA(ctx)
    got = []
    while ctx.next() is not None:
        i = ctx.bar_index
        got.append(ind.next(values[i], lengths[i]))
    assert same_list(got, sma_model(values, lengths))
