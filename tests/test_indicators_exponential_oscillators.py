"""Exponential oscillators: macd, price_oscillator, absolute_price_oscillator and
volume_oscillator."""
import math

import numpy as np
import pytest

import _lib
import vurek_core as vc
from indicator_models import div, ema_line
from indicator_bars import (
    HUGE, I64_MAX, I64_MIN, INF, NAN, assert_close_past, ctx_over, random_walk, same_list,
)
from indicator_bars import collect_over as collect

MACD = _lib.Incr_fn_macd_c17e55
PPO = _lib.Incr_fn_price_oscillator_2a59ee
APO = _lib.Incr_fn_absolute_price_oscillator_a38e89
VO = _lib.Incr_fn_volume_oscillator_3019dd


def ctx_of_volumes(volumes):
    bars = [vc.OhlcvBar(open=1.0, high=2.0, low=0.5, close=1.5, volume=v) for v in volumes]
    return vc.Ctx(vc.Ohlcv.from_bars(bars))


# The oscillators are differences of two averages near 100: where the line crosses zero, the
# rounding of the averages themselves (about 1e-14) is all that is left, so the relative
# comparison gets an absolute floor far below 1e-9 of the averages.
CANCELLATION = 1e-11


# The three source classes against the exponential-average model: short (or shorter) first.
def model_macd(values, s, l):
    return [a - b for a, b in zip(ema_line(values, s), ema_line(values, l))]


def model_ppo(values, s, l):
    return [100.0 * div(a - b, b) for a, b in zip(ema_line(values, s), ema_line(values, l))]


MIXED = [3.0, 5.0, 4.0, NAN, 8.0, 7.0, 9.0, NAN, NAN, 6.0, 10.0, 12.0, 11.0, 13.0]


# ---- hand-checked values --------------------------------------------------------------------


@pytest.mark.parametrize(
    "cls, lengths, expected",
    [
        (MACD, (1, 3), [NAN, NAN, 1.0, 1.0, 1.0]),
        (PPO, (1, 3), [NAN, NAN, 50.0, 100.0 * (1.0 / 3.0), 25.0]),
        (APO, (3, 1), [NAN, NAN, 1.0, 1.0, 1.0]),
        (APO, (1, 3), [NAN, NAN, 1.0, 1.0, 1.0]),
        # A negative length: alpha 2 / (-2 + 1) = -2, so 1 - alpha = 3. The long line is
        # 1 / -2 = -0.5 (the first call averages), then -0.5 * 3 + -2 * 2 = -5.5, -22.5, -75.5,
        # -236.5.
        (MACD, (1, -2), [1.5, 7.5, 25.5, 79.5, 241.5]),
    ],
    ids=["macd 1/3", "price_oscillator 1/3", "apo 3/1 is ordered", "apo 1/3", "macd long -2"],
)
def test_values_on_one_to_five(cls, lengths, expected):
    assert same_list(collect(cls, [1.0, 2.0, 3.0, 4.0, 5.0], *lengths), expected)


def test_macd_and_apo_na_source_and_reseeding():
    # short 1: 1, 2, na, then re-seeded from the sum left by the first call: (1 + 4) / 1 = 5, 6.
    # long 2: na, 1.5, na, re-seeded (3 + 4 - 2) / 2 = 2.5, then 2.5 / 3 + (2 / 3) * 6.
    values = [1.0, 2.0, NAN, 4.0, 6.0]
    a = 2.0 / 3.0
    expected = [NAN, 0.5, NAN, 2.5, 6.0 - (2.5 * (1.0 - a) + a * 6.0)]
    assert same_list(collect(MACD, values, 1, 2), expected)
    assert same_list(collect(APO, values, 2, 1), expected)


@pytest.mark.parametrize(
    "cls, model",
    [
        (MACD, model_macd),
        (PPO, model_ppo),
        (APO, lambda v, f, s: model_macd(v, min(f, s), max(f, s))),
    ],
    ids=["macd", "price_oscillator", "absolute_price_oscillator"],
)
@pytest.mark.parametrize("lengths", [(2, 4), (4, 2), (3, 3), (1, 1), (0, 3), (3, -1), (-2, -3)])
def test_against_the_average_model_with_na_and_odd_lengths(cls, model, lengths):
    assert same_list(collect(cls, MIXED, *lengths), model(MIXED, *lengths))


@pytest.mark.parametrize("cls", [MACD, PPO, APO])
def test_default_lengths_first_value_on_step_26(cls):
    values = random_walk(40, 11).tolist()
    got = collect(cls, values)
    assert all(math.isnan(v) for v in got[:25])
    assert not any(math.isnan(v) for v in got[25:])
    assert same_list(got, collect(cls, values, None, None))
    assert same_list(got, collect(cls, values, 12, 26))


def test_macd_keeps_the_roles_of_its_lengths_and_apo_orders_them():
    values = random_walk(60, 11).tolist()
    forward = collect(MACD, values, 12, 26)
    backward = collect(MACD, values, 26, 12)
    assert same_list(backward, [-v for v in forward])
    assert same_list(collect(APO, values, 26, 12), collect(APO, values, 12, 26))
    assert same_list(collect(APO, values, 12, 26), forward)


def test_apo_with_equal_lengths_is_zero_once_started():
    assert same_list(collect(APO, [1.0, 5.0, 2.0, 8.0], 2, 2), [NAN, 0.0, 0.0, 0.0])


def test_price_oscillator_over_a_zero_long_average_is_infinite():
    # short 1, long 2: the long average of -1 and 1 is 0 while the short one is 1 (or -1).
    assert same_list(collect(PPO, [-1.0, 1.0], 1, 2), [NAN, INF])
    assert same_list(collect(PPO, [1.0, -1.0], 1, 2), [NAN, -INF])
    assert same_list(collect(PPO, [0.0, 0.0], 1, 2), [NAN, NAN])


@pytest.mark.parametrize(
    "cls, lengths",
    [
        (MACD, (0, 3)), (MACD, (3, 0)), (PPO, (0, 3)), (APO, (0, 3)), (APO, (3, 0)),
        (MACD, (HUGE, 3)), (PPO, (3, HUGE)), (APO, (HUGE, 3)),
        (MACD, (I64_MAX, 3)), (APO, (I64_MAX, 3)), (APO, (3, I64_MAX)), (APO, (I64_MAX, I64_MAX)),
    ],
)
def test_lengths_that_give_na_on_every_step(cls, lengths):
    got = collect(cls, [1.0, 2.0, 3.0, 4.0, 5.0], *lengths)
    assert all(math.isnan(v) for v in got)


def test_apo_extreme_lengths_round_trip_through_floats_with_saturation():
    # The largest length turns into 2**63 as a float, which saturates back to the largest
    # integer (a plain conversion would be undefined); the most negative one is exact.
    values = [1.0, 2.0, 4.0]
    expected = model_macd(values, I64_MIN, 2)
    assert same_list(collect(APO, values, 2, I64_MIN), expected)
    assert same_list(collect(APO, values, I64_MIN, 2), expected)
    assert same_list(collect(APO, values, I64_MIN, I64_MAX), model_macd(values, I64_MIN, I64_MAX))


def test_next_twice_on_one_bar_counts_it_twice():
    ctx, _ = ctx_over([1.0])
    ind = MACD(ctx)
    assert same_list([ind.next(1.0, 1, 2), ind.next(3.0, 1, 2)], [NAN, 1.0])
    vo = VO(ctx_of_volumes([100.0]))
    assert same_list([vo.next(1, 2), vo.next(1, 2)], [NAN, 0.0])


# ---- volume_oscillator ----------------------------------------------------------------------


def test_volume_oscillator_values():
    # short 1, long 2 on volumes 100, 101, 102: the long average is 100.5, then
    # 100.5 / 3 + (2 / 3) * 102.
    long3 = 100.5 * (1.0 - 2.0 / 3.0) + (2.0 / 3.0) * 102.0
    expected = [NAN, 100.0 * (0.5 / 100.5), 100.0 * ((102.0 - long3) / long3)]
    assert same_list(VO(ctx_of_volumes([100.0, 101.0, 102.0])).collect(1, 2), expected)


def test_volume_oscillator_default_lengths_first_value_on_step_10():
    volumes = (1000.0 + 50.0 * np.sin(np.arange(30))).tolist()
    got = VO(ctx_of_volumes(volumes)).collect()
    assert all(math.isnan(v) for v in got[:9])
    s, l = ema_line(volumes, 5), ema_line(volumes, 10)
    assert same_list(got[9:], [100.0 * ((a - b) / b) for a, b in zip(s[9:], l[9:])])


@pytest.mark.parametrize(
    "volumes, lengths",
    [([0.0] * 12, ()), ([5.0, 6.0, 7.0], (0, 2)), ([5.0, 6.0, 7.0], (1, HUGE))],
    ids=["zero volume: 0 / 0", "length 0", "huge length"],
)
def test_volume_oscillator_na_on_every_step(volumes, lengths):
    assert all(math.isnan(v) for v in VO(ctx_of_volumes(volumes)).collect(*lengths))


@pytest.mark.parametrize("lengths", [(1, 2), (3, 3), (4, 2), (3, -1), (-2, -3)])
def test_volume_oscillator_against_the_average_model(lengths):
    # The short and the long average of the volume, in the roles given, negative lengths too.
    volumes = [100.0, 130.0, 90.0, 0.0, 120.0, 110.0, 150.0, 80.0]
    s, l = ema_line(volumes, lengths[0]), ema_line(volumes, lengths[1])
    expected = [100.0 * div(a - b, b) for a, b in zip(s, l)]
    assert same_list(VO(ctx_of_volumes(volumes)).collect(*lengths), expected)


# ---- agreement with TA-Lib ------------------------------------------------------------------


@pytest.mark.parametrize("fast, slow", [(12, 26), (5, 35), (3, 4)])
def test_macd_agrees_with_the_macd_line_of_talib_macdext(fast, slow):
    talib = pytest.importorskip("talib")
    close = random_walk(4000, 11)
    ours = np.asarray(collect(MACD, close.tolist(), fast, slow))
    theirs = talib.MACDEXT(close, fast, 1, slow, 1, 9, 1)[0]
    # They differ by design in the seeding of the short average: here it is the mean of the
    # first `fast` values, while MACDEXT seeds it later, from the bars just before its first
    # long value. That difference shrinks by (1 - 2 / (fast + 1)) per bar; past 300 bars it is
    # gone to rounding, and only there are the lines compared.
    assert np.isnan(ours[: slow - 1]).all() and not np.isnan(ours[slow - 1 :]).any()
    np.testing.assert_allclose(ours[300:], theirs[300:], rtol=1e-9, atol=CANCELLATION)


@pytest.mark.parametrize("fast, slow", [(12, 26), (26, 12), (5, 35), (3, 3)])
def test_absolute_price_oscillator_agrees_with_talib_apo(fast, slow):
    talib = pytest.importorskip("talib")
    close = random_walk(4000, 11)
    ours = np.asarray(collect(APO, close.tolist(), fast, slow))
    theirs = talib.APO(close, fast, slow, 1)
    # Both seed each average with the mean of its first values, so they agree from the first
    # value on (TA-Lib also orders the two lengths).
    warm = max(fast, slow) - 1
    assert_close_past(ours, theirs, warm, atol=CANCELLATION)
