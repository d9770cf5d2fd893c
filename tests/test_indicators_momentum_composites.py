"""Momentum composites: true_strength_index, elder_force_index, bull_bear_power and
relative_vigor_index."""
import math
from functools import partial

import pytest

import _lib
from indicator_bars import (
    HUGE, I64_MAX, I64_MIN, INF, NAN, collect_over, ctx_of_rows, ctx_over, random_ohlcv,
    same_list,
)
from indicator_models import div, ema_line, rolling_sum_line

TSI = _lib.Incr_fn_true_strength_index_56fb98
EFI = _lib.Incr_fn_elder_force_index_c4d359
BBP = _lib.Incr_fn_bull_bear_power_388bc3
RVI = _lib.Incr_fn_relative_vigor_index_9227cd


ctx_of_bars = partial(ctx_of_rows, columns="ohlcv")


def random_rows(n, seed=31):
    return [tuple(map(float, r)) for r in zip(*random_ohlcv(n, seed))]


def collect_tsi(values, long=None, short=None):
    return collect_over(TSI, values, long, short)


def prev(line, i):
    return line[i - 1] if i > 0 else NAN


# ---- models of the four steps, from the kernels' definitions ---------------------------------


def model_tsi(values, long, short):
    change = [values[i] - prev(values, i) for i in range(len(values))]
    num = ema_line(ema_line(change, long), short)
    den = ema_line(ema_line([abs(c) for c in change], long), short)
    return [100.0 * div(a, b) for a, b in zip(num, den)]


def model_efi(rows, n):
    close = [r[3] for r in rows]
    force = [(close[i] - prev(close, i)) * rows[i][4] for i in range(len(rows))]
    return ema_line(force, n)


def model_bbp(rows, n):
    e = ema_line([r[3] for r in rows], n)
    return [(r[1] - x) - (r[2] - x) for r, x in zip(rows, e)]


def swma_line(h):
    back = lambda i, k: h[i - k] if i - k >= 0 else NAN
    out = []
    for i in range(len(h)):
        x3, x2, x1, x0 = (back(i, k) for k in (3, 2, 1, 0))
        out.append(((x3 / 6.0 + (2.0 * x2) / 6.0) + (2.0 * x1) / 6.0) + x0 / 6.0)
    return out


def model_rvi(rows, n):
    num = rolling_sum_line(swma_line([r[3] - r[0] for r in rows]), n)
    den = rolling_sum_line(swma_line([r[1] - r[2] for r in rows]), n)
    return [div(a, b) for a, b in zip(num, den)]


# ---- true_strength_index --------------------------------------------------------------------


@pytest.mark.parametrize(
    "step, expected", [(2.0, 100.0), (-0.5, -100.0), (0.0, NAN)], ids=["rising", "falling", "flat"]
)
def test_tsi_on_a_straight_line_with_default_lengths(step, expected):
    values = [50.0 + step * i for i in range(45)]
    got = collect_tsi(values)
    assert all(math.isnan(v) for v in got[:37])
    assert same_list(got[37:], [expected] * 8)


def test_tsi_default_warm_up_and_the_model():
    values = [r[3] for r in random_rows(60)]
    got = collect_tsi(values)
    assert all(math.isnan(v) for v in got[:37]) and not any(math.isnan(v) for v in got[37:])
    assert same_list(got, model_tsi(values, 25, 13))
    assert same_list(got, collect_tsi(values, 25, 13))


@pytest.mark.parametrize(
    "long, short",
    [(3, 2), (2, 3), (1, 1), (0, 2), (2, 0), (-2, 3), (3, -1), (HUGE, 2), (2, I64_MIN)],
)
def test_tsi_against_the_model_with_na_and_odd_lengths(long, short):
    values = [r[3] for r in random_rows(30)]
    values[9] = NAN
    values[17] = NAN
    assert same_list(collect_tsi(values, long, short), model_tsi(values, long, short))


def test_tsi_source_omitted_in_next_makes_two_changes_na():
    # The changes of steps 4 and 5 are na: step 4's result is na, and on step 5 the long
    # averages re-seed from their rolling sums, the na change counted as 0.
    ctx, _ = ctx_over([1.0])
    ind = TSI(ctx)
    omitted = {"_12074_long_length": 2, "_12075_short_length": 1}
    got = [ind.next(v, 2, 1) if v is not None else ind.next(**omitted)
           for v in [1.0, 2.0, 4.0, None, 5.0, 7.0, 8.0]]
    assert same_list(got, model_tsi([1.0, 2.0, 4.0, NAN, 5.0, 7.0, 8.0], 2, 1))
    assert math.isnan(got[3]) and not math.isnan(got[4])


# ---- elder_force_index ----------------------------------------------------------------------


def test_efi_default_length_first_value_is_the_mean_of_13_forces():
    rows = random_rows(20)
    got = EFI(ctx_of_bars(rows)).collect()
    forces = [(rows[i][3] - rows[i - 1][3]) * rows[i][4] for i in range(1, 14)]
    assert all(math.isnan(v) for v in got[:13])
    assert got[13] == pytest.approx(sum(forces) / 13, rel=1e-12)
    assert same_list(got, model_efi(rows, 13))


def test_efi_hand_values_and_zero_volume():
    rows = [(1.0, 2.0, 0.0, c, v) for c, v in [(10.0, 5.0), (12.0, 3.0), (11.0, 0.0), (14.0, 2.0)]]
    # forces: na, 2 * 3 = 6, -1 * 0 = 0, 3 * 2 = 6; length 2: seed (6 + 0) / 2, then
    # 3 / 3 + (2 / 3) * 6.
    expected = [NAN, NAN, 3.0, 3.0 * (1.0 - 2.0 / 3.0) + (2.0 / 3.0) * 6.0]
    assert same_list(EFI(ctx_of_bars(rows)).collect(2), expected)
    assert same_list(EFI(ctx_of_bars(rows)).collect(1), [NAN, 6.0, 0.0, 6.0])


@pytest.mark.parametrize("n", [0, -1, 3, HUGE, I64_MAX, I64_MIN])
def test_efi_against_the_model(n):
    rows = random_rows(25)
    assert same_list(EFI(ctx_of_bars(rows)).collect(n), model_efi(rows, n))


# ---- bull_bear_power ------------------------------------------------------------------------


def test_bbp_default_length_is_high_minus_low_through_the_average():
    rows = [(9.0, 10.0, 8.0, 9.0, 1.0)] * 15
    got = BBP(ctx_of_bars(rows)).collect()
    assert same_list(got, [NAN] * 12 + [2.0] * 3)


@pytest.mark.parametrize("n", [1, 2, 5, 0, -3, HUGE, I64_MIN])
def test_bbp_against_the_model(n):
    rows = random_rows(25)
    got = BBP(ctx_of_bars(rows)).collect(n)
    assert same_list(got, model_bbp(rows, n))


def test_bbp_na_close_after_the_start_is_na_on_its_step():
    rows = [(9.0, 10.0, 8.0, c, 1.0) for c in [9.0, 9.5, NAN, 9.0, 9.2]]
    got = BBP(ctx_of_bars(rows)).collect(2)
    assert same_list(got, model_bbp(rows, 2))
    assert math.isnan(got[2]) and not math.isnan(got[3])


# ---- relative_vigor_index -------------------------------------------------------------------


def test_rvi_default_first_value_on_step_17():
    rows = random_rows(30)
    got = RVI(ctx_of_bars(rows)).collect()
    assert all(math.isnan(v) for v in got[:16]) and not any(math.isnan(v) for v in got[16:])
    assert same_list(got, model_rvi(rows, 14))


def test_rvi_hand_values_with_length_1():
    # close - open: 1, 2, 0, 1, then 2; high - low: 2, 2, 4, 2, then 4.
    rows = [(0.0, 2.0, 0.0, 1.0, 1.0), (0.0, 2.0, 0.0, 2.0, 1.0), (1.0, 4.0, 0.0, 1.0, 1.0),
            (1.0, 3.0, 1.0, 2.0, 1.0), (0.0, 4.0, 0.0, 2.0, 1.0)]
    num4 = ((1.0 / 6.0 + 4.0 / 6.0) + 0.0 / 6.0) + 1.0 / 6.0
    den4 = ((2.0 / 6.0 + 4.0 / 6.0) + 8.0 / 6.0) + 2.0 / 6.0
    num5 = ((2.0 / 6.0 + 0.0 / 6.0) + 2.0 / 6.0) + 2.0 / 6.0
    den5 = ((2.0 / 6.0 + 8.0 / 6.0) + 4.0 / 6.0) + 4.0 / 6.0
    assert same_list(RVI(ctx_of_bars(rows)).collect(1), [NAN, NAN, NAN, num4 / den4, num5 / den5])


@pytest.mark.parametrize(
    "rows, n, expected",
    [
        ([(5.0, 5.0, 5.0, 5.0, 1.0)] * 8, 2, [NAN] * 8),
        ([(5.0, 5.0, 5.0, 6.0, 1.0)] * 6, 2, [NAN] * 4 + [INF] * 2),
        (random_rows(8), 0, [NAN] * 8),
        (random_rows(8), HUGE, [NAN] * 8),
        (random_rows(8), I64_MAX, [NAN] * 8),
    ],
    ids=["flat bars: 0 / 0", "flat range, close above open", "length 0", "huge", "largest"],
)
def test_rvi_degenerate_cases(rows, n, expected):
    assert same_list(RVI(ctx_of_bars(rows)).collect(n), expected)


@pytest.mark.parametrize("n", [2, 5, -1, I64_MIN])
def test_rvi_against_the_model(n):
    rows = random_rows(25)
    rows[10] = (NAN,) + rows[10][1:]
    got = RVI(ctx_of_bars(rows)).collect(n)
    assert same_list(got, model_rvi(rows, n))
    if n < 0:
        # Nothing ever leaves the sums: running totals from step 4 on.
        assert all(math.isnan(v) for v in got[:3]) and not any(math.isnan(v) for v in got[3:])
