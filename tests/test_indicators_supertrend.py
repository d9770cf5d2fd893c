"""Supertrend: Incr_fn_supertrend_073dae, bands around the source at a multiple of the average
true range, ratcheted towards the price, and the direction of the band followed."""
import math

import pytest

import _lib
import vurek_core as vc
from indicator_bars import MINUTE, NAN, T0, ctx_over, gauss_bars, same, same_list

ST = _lib.Incr_fn_supertrend_073dae
ATR = _lib.Incr_fn_atr_675ea8


def nz(v):
    return 0.0 if math.isnan(v) else v


def walk_store(n, seed):
    opens, highs, lows, closes = gauss_bars(n, seed, 1.5, 1.0)
    bars = [vc.OhlcvBar(open=o, high=h, low=lo, close=c, volume=1.0, open_time=T0 + i * MINUTE,
                        close_time=T0 + (i + 1) * MINUTE)
            for i, (o, h, lo, c) in enumerate(zip(opens, highs, lows, closes))]
    return vc.Ohlcv.from_bars(bars), [b.close for b in bars]


def supertrend_model(srcs, closes, atrs, factor):
    """The step rule in Python, on the average true range the library computes."""
    out, ups, los, values = [], [], [], []
    for i, (x, a) in enumerate(zip(srcs, atrs)):
        up, lo = (factor * a) + x, x - (factor * a)
        prev_up = nz(ups[-1]) if ups else 0.0
        prev_lo = nz(los[-1]) if los else 0.0
        prev_close = closes[i - 1] if i > 0 else NAN
        lo2 = lo if (lo > prev_lo or prev_close < prev_lo) else prev_lo
        up2 = up if (up < prev_up or prev_close > prev_up) else prev_up
        los.append(lo2)
        ups.append(up2)
        prev_value = values[-1] if values else NAN
        if i == 0 or math.isnan(atrs[i - 1]):
            d = 1
        elif prev_value == prev_up:
            d = -1 if closes[i] > up2 else 1
        else:
            d = 1 if closes[i] < lo2 else -1
        v = lo2 if d == -1 else up2
        values.append(v)
        out.append((v, d))
    return out


@pytest.mark.parametrize("factor, period", [(3.0, 10), (2.0, 5), (1.0, 1), (0.5, 30)])
def test_supertrend_matches_the_step_rule_and_switches_direction(factor, period):
    store, closes = walk_store(1500, int(factor * 10) + period)
    got = ST(vc.Ctx(store)).collect(closes, factor, period)
    atrs = ATR(vc.Ctx(store)).collect(period)
    assert same_list(got, supertrend_model(closes, closes, atrs, factor))
    directions = [d for _, d in got]
    assert set(directions) == {-1, 1}
    assert all(type(v) is float and type(d) is int for v, d in got)


def test_supertrend_bands_ratchet_until_the_close_crosses_them():
    store, closes = walk_store(1000, 9)
    got = ST(vc.Ctx(store)).collect(closes, 3.0, 10)
    for i in range(11, len(got)):
        (v0, d0), (v1, d1) = got[i - 1], got[i]
        if d0 == d1 == 1 and not closes[i - 1] > v0:
            assert v1 <= v0  # the upper band never rises while followed and not crossed
        if d0 == d1 == -1 and not closes[i - 1] < v0:
            assert v1 >= v0


def test_supertrend_factor_three_period_ten_on_ordinary_bars():
    store, closes = walk_store(30, 1)
    got = ST(vc.Ctx(store)).collect(closes, 3.0, 10)
    atrs = ATR(vc.Ctx(store)).collect(10)
    assert same(got[0], (0.0, 1))
    assert all(same(p, (NAN, 1)) for p in got[1:9])
    assert same(got[9], (closes[9] + 3.0 * atrs[9], 1))


@pytest.mark.parametrize("period", [None, 0, 2**62], ids=str)
def test_supertrend_without_an_average_true_range_follows_the_na_upper_band(period):
    store, closes = walk_store(40, 2)
    got = ST(vc.Ctx(store)).collect(closes, 3.0, period)
    assert same(got[0], (0.0, 1))
    assert all(same(p, (NAN, 1)) for p in got[1:])


def test_supertrend_factor_omitted_alternates_after_the_warm_up():
    store, closes = walk_store(30, 3)
    got = ST(vc.Ctx(store)).collect(closes, _11883_atr_period=5)
    assert same(got[0], (0.0, 1))
    assert all(same(p, (NAN, 1)) for p in got[1:5])
    rest = got[5:]
    assert all(same(p, (0.0, -1) if k % 2 == 0 else (NAN, 1)) for k, p in enumerate(rest))


def test_supertrend_first_step_and_the_source_omitted():
    ctx, _ = ctx_over([50.0, 51.0, 52.0])
    st = ST(ctx)
    assert same(st.next(50.0, 2.0, 2), (0.0, 1))
    # Two steps on one bar are two steps: the average true range (length 2) is present on
    # the second, and the first present one gives the raw upper band, direction 1.
    assert same(st.next(50.0, 2.0, 2), (50.0 + 2.0 * 2.0, 1))
    ctx2, _ = ctx_over([50.0, 51.0, 52.0])
    assert same_list(ST(ctx2).collect(_11882_factor=2.0, _11883_atr_period=2),
                     [(0.0, 1), (NAN, 1), (0.0, -1)])
