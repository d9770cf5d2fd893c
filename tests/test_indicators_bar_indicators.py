"""Simple bar indicators: balance_of_power, advance_decline_ratio and momentum."""
import math
from functools import partial

import numpy as np
import pytest

import _lib
from indicator_bars import (
    INF, NAN, assert_close_past, collect_over, ctx_of_rows, ctx_over, random_ohlcv, same_list,
)

BOP = _lib.Incr_fn_balance_of_power_84732d
ADR = _lib.Incr_fn_advance_decline_ratio_2dcab4
MOMENTUM = _lib.Incr_fn_momentum_e06708

UP = (1.0, 2.0)  # (open, close)
DOWN = (2.0, 1.0)
FLAT = (1.5, 1.5)


ctx_of_bars = partial(ctx_of_rows, columns="ohlc")


def ctx_of_open_close(pairs):
    return ctx_of_bars([(o, 3.0, 0.0, c) for o, c in pairs])


def collect_momentum(values, length=None):
    return collect_over(MOMENTUM, values, length)


# ---- balance_of_power -----------------------------------------------------------------------


@pytest.mark.parametrize(
    "row, expected",
    [
        ((10.0, 12.0, 8.0, 11.0), 0.25),
        ((10.0, 12.0, 8.0, 9.0), -0.25),
        ((10.0, 10.0, 10.0, 11.0), INF),
        ((10.0, 10.0, 10.0, 9.0), -INF),
        ((10.0, 10.0, 10.0, 10.0), NAN),
        ((NAN, 12.0, 8.0, 11.0), NAN),
        ((10.0, NAN, 8.0, 11.0), NAN),
        ((10.0, 12.0, NAN, 11.0), NAN),
        ((10.0, 12.0, 8.0, NAN), NAN),
    ],
    ids=["up", "down", "flat range, up", "flat range, down", "0/0", "na open", "na high",
         "na low", "na close"],
)
def test_balance_of_power_values(row, expected):
    assert same_list(BOP(ctx_of_bars([row])).collect(), [expected])


def test_balance_of_power_agrees_with_talib_bop():
    talib = pytest.importorskip("talib")
    o, h, l, c, _ = random_ohlcv(4000, 17)
    ours = BOP(ctx_of_bars(zip(o, h, l, c))).collect()
    # No warm-up. They differ by design where high equals low: TA-Lib returns 0 there, this
    # class plus or minus infinity or na (the flat-range cases above); the random bars have none.
    np.testing.assert_allclose(ours, talib.BOP(o, h, l, c), rtol=1e-9, atol=0.0)


# ---- advance_decline_ratio ------------------------------------------------------------------


@pytest.mark.parametrize(
    "pairs, length, expected",
    [
        ([UP] * 6 + [DOWN] * 3, None, [NAN] * 8 + [2.0]),
        ([UP] * 9, None, [NAN] * 8 + [9.0]),
        ([DOWN] * 9, None, [NAN] * 8 + [0.0]),
        ([UP, DOWN, FLAT, (NAN, 1.0), (1.0, NAN)], 1, [1.0, 0.0, 1.0, 0.0, 0.0]),
        ([UP, UP, DOWN, UP, DOWN, DOWN], 3, [NAN, NAN, 2.0, 2.0, 0.5, 0.5]),
        ([UP, DOWN, UP], 0, [0.0, 0.0, 0.0]),
        ([UP, UP, DOWN, UP, DOWN], -1, [1.0, 2.0, 2.0, 3.0, 1.5]),
        ([UP, UP, DOWN], -(2**63), [1.0, 2.0, 2.0]),
        ([UP, DOWN, UP], 2**62, [NAN, NAN, NAN]),
        ([UP, DOWN, UP], 2**63 - 1, [NAN, NAN, NAN]),
    ],
    ids=[
        "default 9: six up of nine",
        "all up: the count itself",
        "none up",
        "length 1: equal is up, a na open or close is down",
        "length 3 rolls",
        "length 0: both sums stay 0",
        "a negative length covers every step so far",
        "the most negative length",
        "a huge length is na at once",
        "the largest length is na at once",
    ],
)
def test_advance_decline_ratio_values(pairs, length, expected):
    assert same_list(ADR(ctx_of_open_close(pairs)).collect(length), expected)


def test_advance_decline_ratio_counts_two_next_calls_on_one_bar_twice():
    ind = ADR(ctx_of_open_close([UP, DOWN]))
    # The unstepped cursor: both calls read bar 0, an up bar, and fill a window of two.
    assert same_list([ind.next(2), ind.next(2)], [NAN, 2.0])


# ---- momentum -------------------------------------------------------------------------------


@pytest.mark.parametrize(
    "values, length, expected",
    [
        ([1.0, 4.0, 2.0], 1, [NAN, 3.0, -2.0]),
        ([1.0, 4.0, 2.0, 8.0], 2, [NAN, NAN, 1.0, 4.0]),
        ([3.0, NAN, INF, -INF], 0, [0.0, NAN, NAN, NAN]),
        ([1.0, 2.0, 3.0], -1, [NAN, NAN, NAN]),
        ([1.0, 2.0, 3.0], -(2**63), [NAN, NAN, NAN]),
        ([1.0, 2.0, 3.0], 2**62, [NAN, NAN, NAN]),
        ([1.0, 2.0, 3.0], 2**63 - 1, [NAN, NAN, NAN]),
        ([1.0, NAN, 2.0, 4.0], 2, [NAN, NAN, 1.0, NAN]),
    ],
    ids=[
        "length 1",
        "length 2 waits two steps",
        "length 0: 0 for a finite source, na for na or infinite",
        "a negative length is na on every step",
        "the most negative length",
        "a huge length is na at once",
        "the largest length is na at once",
        "a na is na on its own step and n steps later",
    ],
)
def test_momentum_values(values, length, expected):
    assert same_list(collect_momentum(values, length), expected)


def test_momentum_default_length_is_10():
    values = [float(i * i) for i in range(14)]
    got = collect_momentum(values)
    assert all(math.isnan(v) for v in got[:10])
    assert got[10:] == [values[i] - values[i - 10] for i in range(10, 14)]
    assert same_list(got, collect_momentum(values, 10))


def test_momentum_next_with_source_omitted_is_na_then_and_n_steps_later():
    ctx, _ = ctx_over([1.0])
    ind = MOMENTUM(ctx)
    got = [ind.next(5.0), ind.next(_12068_length=1), ind.next(7.0, 1), ind.next(9.0, 1)]
    assert same_list(got, [NAN, NAN, NAN, 2.0])


def test_momentum_agrees_with_talib_mom():
    talib = pytest.importorskip("talib")
    close = random_ohlcv(4000, 17)[3]
    for length in (1, 10, 50):
        ours = np.asarray(collect_momentum(close.tolist(), length))
        theirs = talib.MOM(close, timeperiod=length)
        assert_close_past(ours, theirs, length)
