"""Price channels: donchian_channel and chande_kroll_stop."""
import math
from functools import partial

import pytest

import _lib
from indicator_bars import NAN, ctx_of_rows, random_hlc_rows, same, same_list

DONCHIAN = _lib.Incr_fn_donchian_channel_ad4f0a
CKS = _lib.Incr_fn_chande_kroll_stop_762e80


ctx_of_hlc = partial(ctx_of_rows, columns="hlc")


def window_extreme(values, i, n, fn):
    """fn over the values of steps i - n + 1 .. i that are not na; na when there are none."""
    w = [v for v in values[max(0, i - n + 1): i + 1] if not math.isnan(v)]
    return fn(w) if w else NAN


def reference_atr(rows, n):
    """The average true range as the kernel computes it: the first n true ranges (the first one
    high - low) summed step by step and divided by n, then smoothed with alpha 1 / n."""
    out, s, prev = [], 0.0, NAN
    alpha = 1.0 / n
    for i, (h, l, c) in enumerate(rows):
        tr = h - l if i == 0 else max(max(h - l, abs(h - rows[i - 1][2])), abs(l - rows[i - 1][2]))
        if i < n - 1 or math.isnan(prev):
            s = s + tr
            prev = s / n if i >= n - 1 else NAN
        else:
            prev = prev * (1.0 - alpha) + alpha * tr
        out.append(prev)
    return out


# ---- donchian_channel -----------------------------------------------------------------------


def test_donchian_default_length_matches_window_extremes():
    rows = random_hlc_rows(80, 11)
    out = DONCHIAN(ctx_of_hlc(rows)).collect()
    highs, lows = [r[0] for r in rows], [r[1] for r in rows]
    assert same_list(out[:19], [(NAN, NAN, NAN)] * 19)
    for i in range(19, 80):
        up, lo = max(highs[i - 19: i + 1]), min(lows[i - 19: i + 1])
        assert same(out[i], (up, lo, 0.5 * (up + lo)))


def test_donchian_length_one_is_the_bar():
    rows = [(12.0, 8.0, 10.0), (11.0, 9.5, 10.0), (15.0, 14.0, 14.5)]
    out = DONCHIAN(ctx_of_hlc(rows)).collect(_11956_length=1)
    assert same_list(out, [(h, l, 0.5 * (h + l)) for h, l, _ in rows])


def test_donchian_middle_is_half_the_sum():
    # The bands are added before the halving: near the largest float the sum overflows.
    rows = [(1.5e308, 1.0e308, 1.2e308), (-1.5e308, -1.6e308, -1.55e308)]
    out = DONCHIAN(ctx_of_hlc(rows)).collect(_11956_length=1)
    assert same_list(out, [(1.5e308, 1.0e308, math.inf), (-1.5e308, -1.6e308, -math.inf)])


def test_donchian_ignores_its_source():
    rows = random_hlc_rows(40, 11)
    plain = DONCHIAN(ctx_of_hlc(rows)).collect(_11956_length=5)
    given = DONCHIAN(ctx_of_hlc(rows)).collect([float(i) for i in range(40)], 5)
    other = DONCHIAN(ctx_of_hlc(rows)).collect([NAN] * 40, 5)
    assert same_list(plain, given) and same_list(plain, other)


def test_donchian_na_high_blanks_its_bar_and_is_passed_over_later():
    rows = [(10.0, 5.0, 7.0), (20.0, 6.0, 7.0), (NAN, 4.0, 7.0), (12.0, 3.0, 7.0), (11.0, 6.0, 7.0)]
    out = DONCHIAN(ctx_of_hlc(rows)).collect(_11956_length=3)
    assert same_list(out, [(NAN, NAN, NAN), (NAN, NAN, NAN), (NAN, 4.0, NAN),
                           (20.0, 3.0, 11.5), (12.0, 3.0, 7.5)])


def test_donchian_tied_extremes_survive_the_older_one_leaving():
    # Two equal highs (and lows) in the window: when the older leaves, the newer still holds.
    highs = [5.0, 9.0, 9.0, 3.0, 3.0, 2.0, 1.0]
    lows = [5.0, 1.0, 1.0, 3.0, 3.0, 2.0, 4.0]
    rows = [(h, l, 4.0) for h, l in zip(highs, lows)]
    out = DONCHIAN(ctx_of_hlc(rows)).collect(_11956_length=3)
    assert [o[0] for o in out[2:]] == [9.0, 9.0, 9.0, 3.0, 3.0]
    assert [o[1] for o in out[2:]] == [1.0, 1.0, 1.0, 2.0, 2.0]


@pytest.mark.parametrize("length", [0, -1, -5, -(2**63)])
def test_donchian_lengths_below_one_compare_the_previous_bar(length):
    rows = [(10.0, 5.0, 7.0), (8.0, 6.0, 7.0), (12.0, 4.0, 7.0)]
    out = DONCHIAN(ctx_of_hlc(rows)).collect(_11956_length=length)
    assert same_list(out, [(10.0, 5.0, 7.5), (10.0, 5.0, 7.5), (12.0, 4.0, 8.0)])


@pytest.mark.parametrize("length", [2**62, 2**63 - 1])
def test_donchian_huge_length_is_na(length):
    out = DONCHIAN(ctx_of_hlc(random_hlc_rows(500, 11))).collect(_11956_length=length)
    assert same_list(out, [(NAN, NAN, NAN)] * 500)


# ---- chande_kroll_stop ----------------------------------------------------------------------


def reference_cks(rows, p, c, q):
    atr = reference_atr(rows, p)
    highs, lows = [r[0] for r in rows], [r[1] for r in rows]
    first_high, first_low, out = [], [], []
    for i in range(len(rows)):
        hh = max(highs[i - p + 1: i + 1]) if i >= p - 1 else NAN
        ll = min(lows[i - p + 1: i + 1]) if i >= p - 1 else NAN
        first_high.append(hh - c * atr[i])
        first_low.append(ll + c * atr[i])
        if i < q - 1:
            out.append((NAN, NAN))
        else:
            out.append((window_extreme(first_high, i, q, max), window_extreme(first_low, i, q, min)))
    return out


@pytest.mark.parametrize("p, c, q", [(10, 1.0, 9), (4, 1.5, 3), (5, 0.0, 2), (3, 2.0, 1)])
def test_chande_kroll_stop_matches_its_definition(p, c, q):
    rows = random_hlc_rows(200, 11)
    out = CKS(ctx_of_hlc(rows)).collect(p, c, q)
    assert same_list(out, reference_cks(rows, p, c, q))


def test_chande_kroll_stop_default_warm_up():
    rows = random_hlc_rows(40, 11)
    out = CKS(ctx_of_hlc(rows)).collect()
    assert same_list(out, CKS(ctx_of_hlc(rows)).collect(10, 1.0, 9))
    assert same_list(out[:9], [(NAN, NAN)] * 9)
    ref = reference_cks(rows, 10, 1.0, 1)  # the first-stage values themselves
    assert same(out[9], ref[9])  # step 10: the stops are the first-stage values
    assert all(not math.isnan(v) for o in out[9:] for v in o)


def test_chande_kroll_stop_coeff_zero_is_the_extremes_delayed_by_the_average():
    rows = random_hlc_rows(30, 11)
    out = CKS(ctx_of_hlc(rows)).collect(5, 0.0, 1)
    highs, lows = [r[0] for r in rows], [r[1] for r in rows]
    assert same_list(out[:4], [(NAN, NAN)] * 4)
    for i in range(4, 30):
        assert same(out[i], (max(highs[i - 4: i + 1]), min(lows[i - 4: i + 1])))


def test_chande_kroll_stop_coeff_na_gives_na():
    out = CKS(ctx_of_hlc(random_hlc_rows(30, 11))).collect(_11924_atr_coeff=NAN)
    assert same_list(out, [(NAN, NAN)] * 30)


@pytest.mark.parametrize(
    "p, q", [(0, 9), (2**62, 9), (10, 2**62), (2**63 - 1, 2**63 - 1), (-(2**63), 2**62)]
)
def test_chande_kroll_stop_lengths_that_give_na(p, q):
    # atr length 0 makes the average 0 / 0; a huge length never ends its warm-up.
    out = CKS(ctx_of_hlc(random_hlc_rows(300, 11))).collect(p, 1.0, q)
    assert same_list(out, [(NAN, NAN)] * 300)


def test_chande_kroll_stop_negative_lengths_go_through_the_arithmetic():
    # Lengths below 1 give no warm-up: the extremes compare the previous and the current bar,
    # and the average true range of length -1 is the running total divided by -1, then smoothed
    # with alpha -1.
    rows = [(10.0, 8.0, 9.0), (12.0, 9.0, 11.0)]
    out = CKS(ctx_of_hlc(rows)).collect(-1, 1.0, 0)
    atr1 = 2.0 / -1.0
    atr2 = atr1 * (1.0 - (-1.0)) + (-1.0) * 3.0
    first_high = [10.0 - atr1, 12.0 - atr2]
    first_low = [8.0 + atr1, 8.0 + atr2]
    assert same_list(out, [(first_high[0], first_low[0]),
                           (max(first_high), min(first_low))])
