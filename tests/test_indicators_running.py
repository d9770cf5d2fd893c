"""Running values: accdist, cum, change and roc."""
import math
import random
from functools import partial

import pytest

import _lib
from indicator_bars import (
    INF, NAN, assert_close_past, ctx_of_rows, ctx_over, random_walk, same_list,
)
from indicator_bars import collect_over as collect

ACCDIST = _lib.Incr_fn_accdist_f54e18
CUM = _lib.Incr_fn_cum_0d34a5
CHANGE = _lib.Incr_fn_change_197235
ROC = _lib.Incr_fn_roc_8aa57a


ctx_of_bars = partial(ctx_of_rows, columns="hlcv")


# ---- accdist --------------------------------------------------------------------------------


@pytest.mark.parametrize(
    "rows, expected",
    [
        ([(10.0, 8.0, 9.5, 100.0)], [50.0]),
        ([(10.0, 8.0, 10.0, 100.0), (10.0, 8.0, 8.0, 40.0), (10.0, 8.0, 9.0, 7.0)], [100.0, 60.0, 60.0]),
        ([(10.0, 8.0, 10.0, 100.0), (5.0, 5.0, 5.0, 10.0)], [100.0, 100.0]),
        ([(10.0, 8.0, 10.0, 100.0), (NAN, 8.0, 9.0, 1.0), (10.0, NAN, 9.0, 1.0)], [100.0, 100.0, 100.0]),
        ([(10.0, 8.0, 10.0, 100.0), (10.0, 8.0, NAN, 1.0), (10.0, 8.0, 10.0, NAN)], [100.0, 100.0, 100.0]),
        # high = low with another close: an infinite term; one of the other sign meets it (na),
        # and the step after that starts again from 0.
        ([(5.0, 5.0, 6.0, 1.0), (1.0, 0.0, 1.0, 2.0), (5.0, 5.0, 4.0, 1.0), (1.0, 0.0, 1.0, 3.0)],
         [INF, INF, NAN, 3.0]),
    ],
    ids=[
        "first bar: the starting na counts as 0",
        "close at the high adds the volume, at the low subtracts it, mid-range adds 0",
        "high = low = close adds 0",
        "a na high or low adds 0",
        "a na close or volume adds 0",
        "infinite terms of both signs meet in na, then the total restarts",
    ],
)
def test_accdist_values(rows, expected):
    assert same_list(ACCDIST(ctx_of_bars(rows)).collect(), expected)


def test_accdist_two_next_calls_on_one_bar_add_the_term_twice():
    ind = ACCDIST(ctx_of_bars([(10.0, 8.0, 9.5, 100.0)]))
    assert [ind.next(), ind.next()] == [50.0, 100.0]


def test_accdist_term_is_evaluated_in_the_written_order():
    # ((c - l) - (h - c)) / (h - l) * v, step by step, against a float model on random bars.
    rng = random.Random(3)
    rows, expected, total = [], [], NAN
    for _ in range(500):
        low = rng.uniform(1.0, 100.0)
        high = low + rng.uniform(0.01, 5.0)
        close = rng.uniform(low, high)
        volume = rng.uniform(0.0, 1e6)
        rows.append((high, low, close, volume))
        term = (((close - low) - (high - close)) / (high - low)) * volume
        total = (0.0 if math.isnan(total) else total) + term
        expected.append(total)
    assert ACCDIST(ctx_of_bars(rows)).collect() == expected


# ---- cum ------------------------------------------------------------------------------------


@pytest.mark.parametrize(
    "values, expected",
    [
        ([1.0, 2.0, NAN, 4.0], [1.0, 3.0, NAN, 4.0]),
        ([INF, 1.0, -INF, 2.0], [INF, INF, NAN, 2.0]),
        ([-INF, NAN, 2.0], [-INF, NAN, 2.0]),
    ],
    ids=[
        "a na discards the total and the next value starts from 0",
        "infinities of both signs meet in na, and the next step starts from 0",
        "a na source also resets an infinite total",
    ],
)
def test_cum_values(values, expected):
    assert same_list(collect(CUM, values), expected)


def test_cum_omitted_source_discards_the_total_in_next_and_collect():
    ctx, _ = ctx_over([1.0] * 4)
    ind = CUM(ctx)
    assert ind.next(2.0) == 2.0
    assert math.isnan(ind.next())
    assert ind.next(5.0) == 5.0
    # collect goes on from the total of the steps before.
    assert same_list(ind.collect([1.0, 2.0]), [6.0, 8.0, NAN, NAN])
    # After the na bars past the end of the sequence the total starts again from 0.
    assert ind.next(7.0) == 7.0


# ---- change and roc -------------------------------------------------------------------------


@pytest.mark.parametrize(
    "values, expected",
    [
        ([5.0, 7.0, 4.0], [NAN, 2.0, -3.0]),
        ([5.0, NAN, 7.0, 8.0], [NAN, NAN, NAN, 1.0]),
        ([INF, INF, 1.0], [NAN, NAN, -INF]),
    ],
    ids=["na first, then the step's difference", "a na poisons both of its differences", "inf - inf is na"],
)
def test_change_values(values, expected):
    assert same_list(collect(CHANGE, values), expected)


def test_change_compares_with_the_previous_step_not_the_previous_bar():
    ctx, _ = ctx_over([1.0])
    ind = CHANGE(ctx)
    assert math.isnan(ind.next(5.0))
    assert ind.next(7.0) == 2.0


@pytest.mark.parametrize(
    "values, length, expected",
    [
        ([100.0, 110.0, 99.0], 1, [NAN, 10.0, -10.0]),
        ([100.0, 5.0, 110.0], 2, [NAN, NAN, 10.0]),
        ([3.0, 0.0, INF, -2.0], 0, [0.0, NAN, NAN, 0.0]),
        ([1.0, 2.0, 3.0], -1, [NAN, NAN, NAN]),
        ([1.0, 2.0, 3.0], -(2**63), [NAN, NAN, NAN]),
        ([1.0, 2.0, 3.0], 2**62, [NAN, NAN, NAN]),
        ([1.0, 2.0, 3.0], 2**63 - 1, [NAN, NAN, NAN]),
        ([0.0, 0.0, -5.0, 0.0], 2, [NAN, NAN, -INF, NAN]),
        ([0.0, 5.0, 0.0], 1, [NAN, INF, -100.0]),
        ([1.0, NAN, 2.0, 4.0], 2, [NAN, NAN, 100.0, NAN]),
    ],
    ids=[
        "length 1",
        "length 2 waits two steps",
        "length 0: 0, or na for 0/0 and infinities",
        "a negative length is na on every step",
        "the most negative length is na on every step",
        "a huge length is na at once",
        "the largest length is na at once",
        "an older value of 0: infinity, or na when the newer one is 0 too",
        "from 0 to 5 is +inf",
        "a na on either side is na",
    ],
)
def test_roc_values(values, length, expected):
    assert same_list(collect(ROC, values, length), expected)


def test_roc_default_length_is_14():
    values = [100.0] + [50.0] * 13 + [110.0, 55.0]
    got = collect(ROC, values)
    assert all(math.isnan(v) for v in got[:14])
    assert got[14] == 10.0 == (100.0 * (110.0 - 100.0)) / 100.0
    assert got[15] == 10.0
    assert same_list(got, collect(ROC, values, None))
    assert same_list(got, collect(ROC, values, 14))


# ---- agreement with TA-Lib ------------------------------------------------------------------


@pytest.mark.parametrize("length", [1, 10, 14, 100])
def test_roc_agrees_with_talib_roc(length):
    talib = pytest.importorskip("talib")
    walk = random_walk(4000, 11)
    # TA-Lib computes ((x / old) - 1) * 100, this class (100 * (x - old)) / old: the same
    # value up to rounding.
    ours = collect(ROC, walk.tolist(), length)
    assert_close_past(ours, talib.ROC(walk, timeperiod=length), length)


def test_change_agrees_with_talib_mom_of_one():
    talib = pytest.importorskip("talib")
    walk = random_walk(4000, 5)
    assert_close_past(collect(CHANGE, walk.tolist()), talib.MOM(walk, timeperiod=1), 1)
