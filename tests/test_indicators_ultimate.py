"""The ultimate oscillator: buying pressure over true range in three windows, blended 4:2:1."""
import math
from functools import partial

import numpy as np
import pytest

import _lib
from indicator_bars import HUGE, NAN, assert_close_past, ctx_of_rows, random_hlc, same_list

ULT = _lib.Incr_fn_ultimate_oscillator_abbcb4


ctx_of = partial(ctx_of_rows, columns="hlc")


def blend(a_fast, a_medium, a_slow):
    return (100.0 * ((4.0 * a_fast + 2.0 * a_medium) + a_slow)) / 7.0


def rising(n, at):
    """Rising bars of range 2 closing at their high ("high") or at their low ("low")."""
    rows = []
    for i in range(n):
        c = 100.0 + i
        rows.append((c, c - 2.0, c) if at == "high" else (c + 2.0, c, c))
    return rows


def test_default_warm_up_and_closes_at_the_high_give_exactly_100():
    got = ULT(ctx_of(rising(35, "high"))).collect()
    assert all(math.isnan(v) for v in got[:28])
    assert got[28:] == [100.0] * 7


def test_closes_at_the_low_give_0():
    # Falling bars closing at their low: every previous close is above the current low.
    rows = [(c + 2.0, c, c) for c in [100.0 - i for i in range(10)]]
    assert ULT(ctx_of(rows)).collect(2, 3, 4)[4:] == [0.0] * 6


@pytest.mark.parametrize(
    "rows, bp, tr",
    [
        ([(21.0, 19.0, 20.0), (15.0, 10.0, 12.0)], 2.0, 10.0),
        ([(21.0, 19.0, 20.0), (30.0, 25.0, 26.0)], 6.0, 10.0),
        ([(21.0, 19.0, 20.0), (22.0, 18.0, 21.0)], 3.0, 4.0),
    ],
    ids=[
        "a gap down raises the top to the previous close",
        "a gap up lowers the bottom to it",
        "no gap",
    ],
)
def test_true_range_takes_in_the_previous_close(rows, bp, tr):
    r = bp / tr
    assert same_list(ULT(ctx_of(rows)).collect(1, 1, 1), [NAN, blend(r, r, r)])


def test_hand_values_with_distinct_lengths():
    rows = [(11.0, 9.0, 10.0), (12.0, 9.0, 11.0), (13.0, 10.0, 10.0), (12.0, 8.0, 9.0)]
    rows.append((10.0, 9.0, 10.0))
    # bp and tr from step 2 on: (2, 3), (0, 3), (1, 4), (1, 1).
    got = ULT(ctx_of(rows)).collect(1, 2, 3)
    assert same_list(got[:3], [NAN, NAN, NAN])
    assert got[3] == blend(1.0 / 4.0, 1.0 / 7.0, 3.0 / 10.0)
    assert got[4] == blend(1.0 / 1.0, 2.0 / 5.0, 2.0 / 8.0)


@pytest.mark.parametrize(
    "lengths, expected",
    [
        ((2, 2, 2), [NAN, NAN, NAN, blend(*[5.0 / 3.0] * 3), blend(*[0.625] * 3)]),
        ((1, 1, 1), [NAN, blend(*[0.75] * 3), math.inf, blend(*[2 / 3] * 3), blend(*[0.5] * 3)]),
    ],
    ids=["the na range is not counted and delays the ratio", "after warm-up it sums as 0"],
)
def test_a_na_high_makes_the_true_range_na_but_not_the_buying_pressure(lengths, expected):
    # bp and tr: (na, na), (3, 4), (3, na), (2, 3), (0.5, 1): the na high leaves top na, while
    # the bottom (low against the previous close) and so bp stay numbers.
    rows = [(21.0, 19.0, 20.0), (22.0, 18.0, 21.0), (NAN, 18.0, 21.0), (23.0, 20.0, 22.0),
            (22.0, 21.0, 21.5)]
    assert same_list(ULT(ctx_of(rows)).collect(*lengths), expected)


@pytest.mark.parametrize(
    "lengths",
    [(0, 14, 28), (7, 0, 28), (7, 14, 0), (HUGE, 14, 28), (7, 14, HUGE)],
    ids=["fast 0", "medium 0", "slow 0", "huge fast", "huge slow"],
)
def test_a_window_that_never_has_a_ratio_makes_every_result_na(lengths):
    got = ULT(ctx_of(rising(40, "high"))).collect(*lengths)
    assert all(math.isnan(v) for v in got)


def test_negative_lengths_sum_everything_from_the_first_step():
    rows = [(11.0, 9.0, 10.0), (12.0, 9.0, 11.0), (13.0, 10.0, 10.0)]
    # The count test passes at once; the first step's na bp and tr count as 0 (0 / 0 is na).
    got = ULT(ctx_of(rows)).collect(-1, -2, -3)
    r2, r3 = 2.0 / 3.0, 2.0 / 6.0
    assert same_list(got, [NAN, blend(r2, r2, r2), blend(r3, r3, r3)])


def test_flat_bars_are_na_and_equal_lengths_give_100_times_the_ratio():
    flat = [(5.0, 5.0, 5.0)] * 6
    assert all(math.isnan(v) for v in ULT(ctx_of(flat)).collect(2, 2, 2))
    rows = [(11.0, 9.0, 10.0), (12.0, 9.0, 11.0), (13.0, 10.0, 10.0), (12.0, 8.0, 9.0)]
    got = ULT(ctx_of(rows)).collect(2, 2, 2)
    assert got[2:] == pytest.approx([100.0 * 2.0 / 6.0, 100.0 * 1.0 / 7.0], abs=1e-12)


def test_agrees_with_talib():
    talib = pytest.importorskip("talib")
    high, low, close = random_hlc(3000, 5, spread=(0.0, 2.0))
    got = np.array(ULT(ctx_of(zip(high, low, close))).collect())
    want = talib.ULTOSC(high, low, close, 7, 14, 28)
    # Both start on bar 28 (the first bar has no previous close). By design TA-Lib sorts the
    # three periods and gives a window with a zero true-range sum the ratio 0 (here it gives
    # infinity or na); neither happens with these lengths and bars.
    assert_close_past(got, want, 28, both_na=True)
