"""Range-position indicators: choppiness_index, vortex_indicator and williams_pct_r."""
import math
from functools import partial

import numpy as np
import pytest

import _lib
from indicator_models import SmaModel, div, rolling_sum_line
from indicator_bars import INF, NAN, assert_close_past, ctx_of_rows, random_hlc_rows, same_list

CHOP = _lib.Incr_fn_choppiness_index_f03e96
VORTEX = _lib.Incr_fn_vortex_indicator_1ec133
WILLR = _lib.Incr_fn_williams_pct_r_b5abdc

HUGE = [2**62, 2**63 - 1]

ctx_of_hlc = partial(ctx_of_rows, columns="hlc")


def true_ranges(rows):
    """One-bar true ranges, the first bar's being high - low."""
    out = []
    for i, (h, l, _) in enumerate(rows):
        if i == 0:
            out.append(h - l)
        else:
            pc = rows[i - 1][2]
            out.append(max(h - l, abs(h - pc), abs(l - pc)))
    return out


FLAT = [(5.0, 5.0, 5.0)] * 20


# ---- choppiness_index -----------------------------------------------------------------------


@pytest.mark.parametrize("length", [14, 5, 2])
def test_choppiness_matches_its_definition(length):
    rows = random_hlc_rows(120, 23)
    out = CHOP(ctx_of_hlc(rows)).collect(length)
    tr = true_ranges(rows)
    assert all(math.isnan(v) for v in out[: length - 1])
    for i in range(length - 1, 120):
        w = rows[i - length + 1: i + 1]
        r = math.fsum(tr[i - length + 1: i + 1]) / (max(x[0] for x in w) - min(x[1] for x in w))
        assert out[i] == pytest.approx(100.0 * math.log10(r) / math.log10(length), rel=1e-12)


@pytest.mark.parametrize("length", [14, 3])
def test_choppiness_equals_its_model_to_the_last_digit(length):
    # The strict rolling sum of the true ranges over the range, then 100 * log10 of it divided
    # by log10 of the length, in that order.
    rows = random_hlc_rows(200, 23)
    out = CHOP(ctx_of_hlc(rows)).collect(length)
    sums, history = SmaModel(), []
    for i, tr in enumerate(true_ranges(rows)):
        history.append(tr)
        sums.update(history, length)
        if i < length - 1:
            assert math.isnan(out[i])
            continue
        w = rows[i - length + 1 : i + 1]
        r = div(sums.rolling_sum, max(x[0] for x in w) - min(x[1] for x in w))
        assert out[i] == (100.0 * math.log10(r)) / math.log10(length), i


def test_choppiness_default_length_is_14():
    rows = random_hlc_rows(40, 23)
    assert same_list(CHOP(ctx_of_hlc(rows)).collect(), CHOP(ctx_of_hlc(rows)).collect(14))
    out = CHOP(ctx_of_hlc(rows)).collect()
    assert all(math.isnan(v) for v in out[:13]) and not math.isnan(out[13])


def test_choppiness_flat_bars_are_na():
    assert all(math.isnan(v) for v in CHOP(ctx_of_hlc(FLAT)).collect(5))


def test_choppiness_length_one_is_na_or_infinity():
    # log10(1) is 0: a true range equal to the bar's range gives 0 / 0, a larger one +inf.
    rows = [(10.0, 8.0, 9.0), (13.0, 12.0, 12.5), (13.0, 12.0, 12.5)]
    assert same_list(CHOP(ctx_of_hlc(rows)).collect(1), [NAN, INF, NAN])


@pytest.mark.parametrize("length", [0, -1, -14, -(2**63)] + HUGE)
def test_choppiness_lengths_without_a_value_are_na(length):
    assert all(math.isnan(v) for v in CHOP(ctx_of_hlc(random_hlc_rows(300, 23))).collect(length))


# ---- vortex_indicator -----------------------------------------------------------------------


def reference_vortex(rows, n):
    tr = true_ranges(rows)
    out = [(NAN, NAN)] * n
    for i in range(n, len(rows)):
        plus = sum(abs(rows[j][0] - rows[j - 1][1]) for j in range(i - n + 1, i + 1))
        minus = sum(abs(rows[j][1] - rows[j - 1][0]) for j in range(i - n + 1, i + 1))
        t = sum(tr[i - n + 1: i + 1])
        out.append((plus / t, minus / t))
    return out


def test_vortex_hand_checked():
    rows = [(10.0, 8.0, 9.0), (12.0, 9.0, 11.0), (11.0, 7.0, 8.0)]
    out = VORTEX(ctx_of_hlc(rows)).collect(2)
    # bar 2: +|12 - 8| = 4, -|9 - 10| = 1, tr 3; bar 3: +|11 - 9| = 2, -|7 - 12| = 5, tr 4
    assert same_list(out, [(NAN, NAN), (NAN, NAN), (6.0 / 7.0, 6.0 / 7.0)])


@pytest.mark.parametrize("length", [14, 5])
def test_vortex_warm_up_and_values(length):
    rows = random_hlc_rows(100, 23)
    out = VORTEX(ctx_of_hlc(rows)).collect(length)
    ref = reference_vortex(rows, length)
    assert same_list(out[:length], ref[:length])  # the first bar has no movement
    for o, r in zip(out[length:], ref[length:]):
        assert o == pytest.approx(r, rel=1e-12)
    assert same_list(VORTEX(ctx_of_hlc(rows)).collect(), VORTEX(ctx_of_hlc(rows)).collect(14))


@pytest.mark.parametrize("length", [14, 3, -2])
def test_vortex_equals_its_model_to_the_last_digit(length):
    # Each movement and true range in its own strict rolling sum; each line one division.
    rows = random_hlc_rows(200, 23)
    prev = [(NAN, NAN, NAN)] + rows[:-1]
    lines = ([abs(h - p[1]) for (h, _, _), p in zip(rows, prev)],
             [abs(l - p[0]) for (_, l, _), p in zip(rows, prev)],
             true_ranges(rows))
    plus_sums, minus_sums, tr_sums = (rolling_sum_line(line, length) for line in lines)
    expected = [(div(p, t), div(m, t)) for p, m, t in zip(plus_sums, minus_sums, tr_sums)]
    assert same_list(VORTEX(ctx_of_hlc(rows)).collect(length), expected)


def test_vortex_flat_bars_and_length_zero_are_na():
    assert same_list(VORTEX(ctx_of_hlc(FLAT)).collect(5), [(NAN, NAN)] * 20)
    assert same_list(VORTEX(ctx_of_hlc(random_hlc_rows(30, 23))).collect(0), [(NAN, NAN)] * 30)


@pytest.mark.parametrize("length", [-1, -(2**63)])
def test_vortex_negative_length_sums_every_step(length):
    rows = random_hlc_rows(30, 23)
    out = VORTEX(ctx_of_hlc(rows)).collect(length)
    tr = np.cumsum(true_ranges(rows))
    plus = np.cumsum([0.0] + [abs(rows[j][0] - rows[j - 1][1]) for j in range(1, 30)])
    minus = np.cumsum([0.0] + [abs(rows[j][1] - rows[j - 1][0]) for j in range(1, 30)])
    np.testing.assert_allclose([o[0] for o in out], plus / tr, rtol=1e-12)
    np.testing.assert_allclose([o[1] for o in out], minus / tr, rtol=1e-12)


@pytest.mark.parametrize("length", HUGE)
def test_vortex_huge_length_is_na(length):
    out = VORTEX(ctx_of_hlc(random_hlc_rows(300, 23))).collect(length)
    assert same_list(out, [(NAN, NAN)] * 300)


# ---- williams_pct_r -------------------------------------------------------------------------


@pytest.mark.parametrize(
    "x, expected", [(12.0, 0.0), (10.0, -50.0), (8.0, -100.0), (14.0, 50.0), (NAN, NAN)]
)
def test_williams_position_in_the_range(x, expected):
    rows = [(12.0, 9.0, 10.0), (11.0, 8.0, 10.0)]  # hh 12, ll 8 over two bars
    assert same_list(WILLR(ctx_of_hlc(rows)).collect([1.0, x], 2), [NAN, expected])


@pytest.mark.parametrize("x, expected", [(9.0, -INF), (11.0, INF), (10.0, NAN)])
def test_williams_flat_range(x, expected):
    rows = [(10.0, 10.0, 10.0)]
    assert same_list(WILLR(ctx_of_hlc(rows)).collect([x], 1), [expected])


def test_williams_source_left_out_still_warms_the_extremes():
    rows = random_hlc_rows(10, 23)
    out = WILLR(ctx_of_hlc(rows)).collect([NAN] * 4 + [r[2] for r in rows[4:]], 3)
    assert all(math.isnan(v) for v in out[:4])
    assert all(not math.isnan(v) for v in out[4:])  # no new warm-up once the source appears
    assert all(math.isnan(v) for v in WILLR(ctx_of_hlc(rows)).collect(_12021_length=3))


@pytest.mark.parametrize("length", [0, -1, -(2**63)])
def test_williams_lengths_below_one_compare_the_previous_bar(length):
    rows = [(12.0, 9.0, 10.0), (11.0, 8.0, 10.0), (15.0, 10.0, 14.0)]
    out = WILLR(ctx_of_hlc(rows)).collect([10.0, 10.0, 14.0], length)
    assert same_list(out, [(100.0 * (10.0 - 12.0)) / 3.0, -50.0, (100.0 * (14.0 - 15.0)) / 7.0])


@pytest.mark.parametrize("length", HUGE)
def test_williams_huge_length_is_na(length):
    rows = random_hlc_rows(300, 23)
    out = WILLR(ctx_of_hlc(rows)).collect([r[2] for r in rows], length)
    assert all(math.isnan(v) for v in out)


def test_williams_default_length_is_14():
    rows = random_hlc_rows(30, 23)
    src = [r[2] for r in rows]
    assert same_list(WILLR(ctx_of_hlc(rows)).collect(src), WILLR(ctx_of_hlc(rows)).collect(src, 14))


def test_williams_agrees_with_talib_willr():
    talib = pytest.importorskip("talib")
    rows = random_hlc_rows(5000, 23)
    h, l, c = (np.array(col) for col in zip(*rows))
    ours = np.array(WILLR(ctx_of_hlc(rows)).collect(list(c), 14))
    theirs = talib.WILLR(h, l, c, timeperiod=14)
    # Same warm-up (13 na values). Both are 0 where the close is the highest high, so the
    # comparison allows an absolute error as small as the relative one.
    assert_close_past(ours, theirs, 13, both_na=True, atol=1e-12)
