"""True range, average true range and relative strength: Incr_fn_tr_43981c, Incr_fn_atr_675ea8
and Incr_fn_rsi_c5a64d."""
import math
import random

import numpy as np
import pytest

import _lib
from indicator_bars import HUGE, NAN, ctx_of_rows, ctx_over, gauss_bars, same, same_list
from indicator_models import ema_line, rma_alpha, rsi_line

TR = _lib.Incr_fn_tr_43981c
ATR = _lib.Incr_fn_atr_675ea8
RSI = _lib.Incr_fn_rsi_c5a64d


def hlc_ctx(highs, lows, closes):
    return ctx_of_rows(zip(highs, lows, closes), "hlc", timed=True)


def random_bars(n, seed):
    return gauss_bars(n, seed, 1.0, 2.0)[1:]


def tr_model(highs, lows, closes, handle_na=True):
    out = []
    for i, (h, l) in enumerate(zip(highs, lows)):
        prev = (highs[i - 1], lows[i - 1], closes[i - 1]) if i > 0 else (NAN, NAN, NAN)
        if any(math.isnan(v) for v in prev):
            out.append(h - l if handle_na else NAN)
            continue
        a, b, c = h - l, abs(h - prev[2]), abs(l - prev[2])
        m = NAN if math.isnan(a) or math.isnan(b) else (a if a >= b else b)
        out.append(NAN if math.isnan(m) or math.isnan(c) else (m if m >= c else c))
    return out


def rma_model(values, length):
    """The seeded running average (alpha 1 / length) step by step."""
    return ema_line(values, length, rma_alpha)


# ---- true range


@pytest.mark.parametrize("handle_na, first", [(None, 2.0), (True, 2.0), (False, NAN)])
def test_tr_first_step_and_after_an_incomplete_bar(handle_na, first):
    ctx = hlc_ctx([11.0, 12.0, NAN, 20.0, 21.0], [9.0, 9.0, 8.0, 17.0, 19.0],
                  [14.0, 14.0, 9.0, 18.0, 20.0])
    got = TR(ctx).collect(handle_na)
    # Bar 1: max(3, |12 - 14|, |9 - 14|). Bar 2's own high is na; bar 3 follows a bar whose
    # high is na, so it is high - low or na like a first bar. Bar 4: max(2, 3, 1).
    assert same_list(got, [first, 5.0, NAN, 3.0 if handle_na is not False else NAN, 3.0])


def test_tr_two_steps_on_one_bar_see_the_same_close():
    ctx = hlc_ctx([12.0], [9.0], [11.5])
    tr = TR(ctx)
    assert tr.next() == 3.0
    assert tr.next(_11865_handle_na=False) == 3.0  # max(3, |12 - 11.5|, |9 - 11.5|)
    ctx2 = hlc_ctx([12.0], [11.0], [11.0])
    tr2 = TR(ctx2)
    tr2.next()
    assert tr2.next() == 1.0


def test_tr_matches_the_model_and_talib():
    talib = pytest.importorskip("talib")
    highs, lows, closes = random_bars(3000, 1)
    got = TR(hlc_ctx(highs, lows, closes)).collect()
    assert same_list(got, tr_model(highs, lows, closes))
    theirs = talib.TRANGE(np.array(highs), np.array(lows), np.array(closes))
    # TA-Lib has no true range for the first bar; from the second on it is the same formula.
    assert got[1:] == list(theirs[1:])


# ---- average true range


@pytest.mark.parametrize("length", [None, 14, 1, 2, 7, 0, -1, -3, HUGE], ids=str)
def test_atr_is_the_running_average_of_the_true_range(length):
    highs, lows, closes = random_bars(400, 2)
    highs[200] = NAN
    got = ATR(hlc_ctx(highs, lows, closes)).collect(length)
    expected = rma_model(tr_model(highs, lows, closes), 14 if length is None else length)
    assert same_list(got, expected)


def test_atr_warm_up_and_length_one():
    highs, lows, closes = random_bars(40, 3)
    got = ATR(hlc_ctx(highs, lows, closes)).collect()
    trs = tr_model(highs, lows, closes)
    assert all(math.isnan(v) for v in got[:13])
    assert got[13] == sum(trs[:14]) / 14.0
    assert got[14] == got[13] * (1.0 - 1.0 / 14.0) + (1.0 / 14.0) * trs[14]
    assert same_list(ATR(hlc_ctx(highs, lows, closes)).collect(1), trs)
    assert all(math.isnan(v) for v in ATR(hlc_ctx(highs, lows, closes)).collect(0))
    assert all(math.isnan(v) for v in ATR(hlc_ctx(highs, lows, closes)).collect(HUGE))


def test_atr_agrees_with_talib_once_the_seeds_have_faded():
    talib = pytest.importorskip("talib")
    highs, lows, closes = random_bars(5000, 4)
    for length in (5, 14):
        ours = ATR(hlc_ctx(highs, lows, closes)).collect(length)
        theirs = talib.ATR(np.array(highs), np.array(lows), np.array(closes), timeperiod=length)
        # Seeding differs by design: here the seed is the mean of the first `length` true
        # ranges, the first being high - low; TA-Lib seeds one bar later from the true ranges
        # of bars 1 to `length`. Both then smooth alike, so the seeds' difference decays by
        # (1 - 1/length) per bar; past bar 1500 it is far below 1e-9.
        for a, b in zip(ours[1500:], theirs[1500:]):
            assert abs(a - b) <= 1e-9 * abs(b)


# ---- relative strength


@pytest.mark.parametrize(
    "values, length, expected",
    [
        ([1.0, 2.0, 3.0, 4.0], 2, [NAN, NAN, 100.0, 100.0]),
        ([4.0, 3.0, 2.0, 1.0], 2, [NAN, NAN, 0.0, 0.0]),
        ([5.0, 5.0, 5.0, 5.0], 2, [NAN, NAN, NAN, NAN]),
        ([1.0, 3.0, 2.0], 1, [NAN, 100.0, 0.0]),
        ([1.0, 2.0, 4.0, 3.0], 2, [NAN, NAN, 100.0, 100.0 - 100.0 / (1.0 + 0.75 / 0.5)]),
        ([1.0, 2.0, 3.0], 0, [NAN, NAN, NAN]),
        ([1.0, 2.0, 3.0], HUGE, [NAN, NAN, NAN]),
    ],
    ids=["rising", "falling", "constant is 0/0", "length 1", "mixed", "length 0", "huge"],
)
def test_rsi_values(values, length, expected):
    ctx, _ = ctx_over(values)
    assert same_list(RSI(ctx).collect(values, length), expected)


def test_rsi_default_length_model_and_na():
    rng = random.Random(5)
    values = [100.0 + rng.gauss(0.0, 1.0) for _ in range(500)]
    values[100] = NAN
    values[300] = NAN
    ctx, _ = ctx_over(values)
    got = RSI(ctx).collect(values)
    assert same_list(got, rsi_line(values, 14))
    assert all(math.isnan(v) for v in got[:14]) and not math.isnan(got[14])
    # The na makes the changes of its step and of the next one na: the first breaks the
    # smoothing, the second comes in an averaging call (na as 0) that seeds again at once.
    assert math.isnan(got[100]) and not math.isnan(got[101])
    for length in (1, 3, -2):
        ctx, _ = ctx_over(values)
        assert same_list(RSI(ctx).collect(values, length), rsi_line(values, length))


def test_rsi_omitted_length_equals_14_step_by_step():
    values = [float(v) for v in [3, 5, 4, 8, 7, 9, 12, 10, 11, 13, 12, 15, 14, 16, 18, 17, 19]]
    ctx_a, _ = ctx_over(values)
    ctx_b, _ = ctx_over(values)
    a, b = RSI(ctx_a), RSI(ctx_b)
    for x in values:
        ctx_a.next()
        ctx_b.next()
        assert same(a.next(x), b.next(x, None)) and same(a.next(x), b.next(x, 14))


def test_rsi_agrees_with_talib():
    talib = pytest.importorskip("talib")
    rng = random.Random(6)
    values, price = [], 100.0
    for _ in range(5000):
        price += rng.gauss(0.0, 1.0)
        values.append(price)
    for length in (2, 14, 30):
        ctx, _ = ctx_over(values)
        ours = RSI(ctx).collect(values, length)
        theirs = talib.RSI(np.array(values), timeperiod=length)
        # Same seed (the mean of the first `length` changes) on the same bar, then the same
        # smoothing; only the rounding of the smoothing step differs.
        assert all(math.isnan(v) for v in ours[:length])
        for a, b in zip(ours[length:], theirs[length:]):
            assert abs(a - b) <= 1e-9 * abs(b)
