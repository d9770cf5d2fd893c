"""Bollinger bands: bollinger_bands, bollinger_bands_pct_b and bollinger_bands_width."""
import math

import numpy as np
import pytest

import _lib
from indicator_models import div, population_stdev_line, sma_line
from indicator_bars import INF, NAN, ctx_over, random_walk, same, same_list

BANDS = _lib.Incr_fn_bollinger_bands_967162
PCT_B = _lib.Incr_fn_bollinger_bands_pct_b_937a7b
WIDTH = _lib.Incr_fn_bollinger_bands_width_ab65f5


def run_all(values, length=None, mult=None):
    """(bands, pct_b, width) of `collect` over one bar per source value."""
    out = []
    for cls in (BANDS, PCT_B, WIDTH):
        ctx, _ = ctx_over([1.0] * len(values))
        out.append(cls(ctx).collect(values, length, mult))
    return out


def test_hand_checked_values_with_population_deviation():
    bands, pct_b, width = run_all([1.0, 2.0, 3.0, 4.0], 3, 2.0)
    sd = math.sqrt(2.0 / 3.0)  # deviations 1, 0, -1 around 2 (then 3), divided by 3, not 2
    up3, lo3 = 2.0 + 2.0 * sd, 2.0 - 2.0 * sd
    up4, lo4 = 3.0 + 2.0 * sd, 3.0 - 2.0 * sd
    assert same_list(bands, [(NAN, NAN), (NAN, NAN), (up3, lo3), (up4, lo4)])
    assert same_list(pct_b, [NAN, NAN, (3.0 - lo3) / (up3 - lo3), (4.0 - lo4) / (up4 - lo4)])
    assert same_list(width, [NAN, NAN, 100.0 * ((up3 - lo3) / 2.0), 100.0 * ((up4 - lo4) / 3.0)])


def noise_around_3(n, seed=2):
    # Bands wider than the basis: there upper - lower often differs from 2 * dev in its last bit.
    return 3.0 + np.random.default_rng(seed).normal(0.0, 1.0, n)


@pytest.mark.parametrize("source", [random_walk, noise_around_3])
@pytest.mark.parametrize("length, mult", [(20, 2.0), (3, 1.5), (7, -0.5)])
def test_all_three_equal_their_model_to_the_last_digit(source, length, mult):
    # Percent b and width take upper - lower as the two bands give it, not 2 * dev; the width's
    # quotient comes before the product.
    src = list(source(300, seed=2))
    src[50] = NAN
    bands, pct_b, width = run_all(src, length, mult)
    basis = sma_line(src, length)
    dev = [mult * sd for sd in population_stdev_line(src, length)]
    upper = [b + d for b, d in zip(basis, dev)]
    lower = [b - d for b, d in zip(basis, dev)]
    assert same_list(bands, list(zip(upper, lower)))
    assert same_list(pct_b, [div(x - lo, up - lo) for x, up, lo in zip(src, upper, lower)])
    assert same_list(width, [100.0 * div(up - lo, b) for up, lo, b in zip(upper, lower, basis)])


def test_defaults_are_length_20_and_mult_2():
    src = list(random_walk(60, 5))
    explicit = run_all(src, 20, 2.0)
    assert all(same_list(a, b) for a, b in zip(run_all(src), explicit))
    ctx, _ = ctx_over([1.0] * 3)
    ind = BANDS(ctx)
    assert same(ind.next(_11910_src=1.0, _11911_length=None, _11912_mult=None), (NAN, NAN))
    bands = explicit[0]
    assert all(same(b, (NAN, NAN)) for b in bands[:19])
    assert not math.isnan(bands[19][0]) and not math.isnan(bands[19][1])


@pytest.mark.parametrize("cls", [BANDS, PCT_B, WIDTH])
def test_a_na_source_value_blanks_a_whole_window(cls):
    src = list(random_walk(40, 5))
    src[4] = NAN  # step 5
    ctx, _ = ctx_over([1.0] * len(src))
    out = cls(ctx).collect(src)
    first = [i for i, v in enumerate(out) if not math.isnan(v if cls is not BANDS else v[0])][0]
    assert first == 24  # step 25: the deviation is na while step 5 is in its 20-step window


def test_constant_source_bands_collapse():
    bands, pct_b, width = run_all([100.0] * 5, 3)
    assert same_list(bands[2:], [(100.0, 100.0)] * 3)
    assert same_list(pct_b[2:], [NAN] * 3)  # 0 / 0
    assert same_list(width[2:], [0.0] * 3)


def test_tiny_deviation_is_kept_not_rounded_to_zero():
    # Values that differ by far more than 1e-10 around their mean keep their deviation.
    bands, _, _ = run_all([1.0, 1.0 + 1e-9, 1.0], 3, 1.0)
    upper, lower = bands[2]
    assert upper > lower


def test_mult_zero_negative_and_na():
    src = [1.0, 2.0, 3.0, 4.0]
    bands, pct_b, width = run_all(src, 3, 0.0)
    assert same_list(bands[2:], [(2.0, 2.0), (3.0, 3.0)])
    assert same_list(pct_b[2:], [INF, INF])  # the source lies above the collapsed bands
    assert same_list(width[2:], [0.0, 0.0])
    _, pct_b, _ = run_all([3.0, 1.0, 2.0], 3, 0.0)
    assert same(pct_b[2], NAN)  # the source equals the basis: 0 / 0

    bands, pct_b, width = run_all(src, 3, -1.0)
    upper, lower = bands[3]
    assert upper < lower and upper == 3.0 - math.sqrt(2.0 / 3.0)
    assert width[3] < 0.0
    assert pct_b[3] == (4.0 - lower) / (upper - lower)

    for out in run_all(src, 3, NAN):
        assert all(same(v, (NAN, NAN)) or same(v, NAN) for v in out)


def test_width_with_a_zero_basis():
    _, _, width = run_all([-1.0, 1.0, -1.0, 1.0], 2)
    assert same_list(width, [NAN, INF, INF, INF])
    _, _, width = run_all([0.0, 0.0], 2)
    assert same_list(width, [NAN, NAN])  # the bands coincide at 0: 0 / 0


def test_length_one():
    bands, pct_b, width = run_all([3.0, 0.0, -2.0], 1)
    assert same_list(bands, [(3.0, 3.0), (0.0, 0.0), (-2.0, -2.0)])
    assert same_list(pct_b, [NAN, NAN, NAN])
    assert same_list(width, [0.0, NAN, 0.0])


@pytest.mark.parametrize("length", [0, -1, -20, 2**62, 2**63 - 1, -(2**63)])
def test_lengths_without_a_window_give_na_at_once(length):
    # A huge length returns na without walking the history; negative ones and 0 have no
    # deviation.
    src = list(random_walk(300, 5))
    bands, pct_b, width = run_all(src, length)
    assert all(same(b, (NAN, NAN)) for b in bands)
    assert all(math.isnan(v) for v in pct_b + width)


def test_agrees_with_talib_bbands():
    talib = pytest.importorskip("talib")
    src = random_walk(5000, 5)
    bands, pct_b, width = run_all(list(src), 20, 2.0)
    upper, middle, lower = talib.BBANDS(src, timeperiod=20, nbdevup=2.0, nbdevdn=2.0, matype=0)
    ours_upper = np.array([b[0] for b in bands])
    ours_lower = np.array([b[1] for b in bands])
    # Same warm-up: the first 19 values are na in both.
    assert np.isnan(ours_upper[:19]).all() and np.isnan(upper[:19]).all()
    np.testing.assert_allclose(ours_upper[19:], upper[19:], rtol=1e-9, atol=0.0)
    np.testing.assert_allclose(ours_lower[19:], lower[19:], rtol=1e-9, atol=0.0)
    # The width follows from the same bands and basis; percent b is left out of the relative
    # check because it passes through 0.
    expected_width = 100.0 * ((upper - lower) / middle)
    np.testing.assert_allclose(np.array(width[19:]), expected_width[19:], rtol=1e-9, atol=0.0)
    expected_pct_b = (src - lower) / (upper - lower)
    np.testing.assert_allclose(np.array(pct_b[19:]), expected_pct_b[19:], rtol=0.0, atol=1e-9)


def test_next_steps_once_per_call():
    ctx, _ = ctx_over([1.0])
    ind = BANDS(ctx)
    # Two calls on one bar are two steps: the second sees the first's value.
    assert same(ind.next(_11910_src=1.0, _11911_length=2), (NAN, NAN))
    assert same(ind.next(_11910_src=3.0, _11911_length=2), (2.0 + 2.0, 2.0 - 2.0))
    assert same(ind.next(_11911_length=2), (NAN, NAN))
