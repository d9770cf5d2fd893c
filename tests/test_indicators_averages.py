"""Moving averages: Incr_fn_sma_6783f4 over the rolling-mean state."""
import math
import random

import pytest

import _lib
import vurek_core as vc
from indicator_bars import HUGE, INF, MINUTE, NAN, T0, collect_over, ctx_over, make_bars, same_list
from indicator_bars import collect_over as collect_of
from indicator_models import SmaModel, ema_line, plain_sum, rma_alpha

SMA = _lib.Incr_fn_sma_6783f4


def sma_model(values, lengths):
    """The rolling-mean state step by step, with the length of each step."""
    state, history, out = SmaModel(), [], []
    for x, n in zip(values, lengths):
        history.append(x)
        state.update(history, n)
        out.append(state.mean(n))
    return out


def collect(values, length=None):
    return collect_over(SMA, values, length)


@pytest.mark.parametrize(
    "values, length, expected",
    [
        ([1.0, 2.0, 3.0, 4.0], 3, [NAN, NAN, 2.0, 3.0]),
        ([1.0, NAN, 2.0, 3.0], 3, [NAN, NAN, NAN, 5.0 / 3.0]),
        ([5.0, NAN], 1, [5.0, 0.0]),
        ([1.0, 2.0, 3.0], 0, [NAN, NAN, NAN]),
        ([1.0, 2.0], -2, [-0.5, -1.5]),
        ([1.0, 2.0, 3.0], 2**62, [NAN, NAN, NAN]),
        ([1.0, 1.0, INF, 1.0, 1.0, 1.0], 2, [NAN, 1.0, INF, INF, NAN, NAN]),
    ],
    ids=[
        "warm-up then the mean of the last three",
        "a na delays the warm-up and counts as 0 in the window",
        "after the warm-up a na counts as 0",
        "length 0 is na on every step",
        "a negative length never takes a value out and divides by the length",
        "a huge length never warms up",
        "an infinity leaving the window makes the sum na for good",
    ],
)
def test_sma_values(values, length, expected):
    assert same_list(collect(values, length), expected)


def test_default_length_is_14():
    values = [float(i) for i in range(1, 21)]
    got = collect(values)
    assert all(math.isnan(v) for v in got[:13])
    assert got[13] == plain_sum(values[:14]) / 14.0
    assert same_list(got, collect(values, 14))


def test_collect_without_source_is_na_throughout_and_never_warms_up():
    ctx, _ = ctx_over([1.0] * 20)
    ind = SMA(ctx)
    assert all(math.isnan(v) for v in ind.collect(_11842_length=1))
    ctx.reset()
    # The count of values that were not na stayed 0: one value is not enough for length 2.
    assert same_list(ind.collect([3.0, 5.0], 2), [NAN, 4.0] + [2.5] + [0.0] * 17)


def test_running_sum_rounding_matches_the_incremental_order_exactly():
    rng = random.Random(7)
    values = [rng.uniform(-1e6, 1e6) * (1e-9 if i % 11 == 0 else 1.0) for i in range(3000)]
    for i in range(0, 3000, 97):
        values[i] = NAN
    assert same_list(collect(values, 20), sma_model(values, [20] * len(values)))


def test_a_length_changed_between_calls_works_on_the_same_sum():
    values = [float(v) for v in [3, 8, 1, 9, 4, 7, 2, 6, 5, 10]]
    lengths = [3, 3, 3, 2, 5, 5, 1, 4, 4, 4]
    ctx, _ = ctx_over(values)
    ind = SMA(ctx)
    got = []
    while ctx.next() is not None:
        i = ctx.bar_index
        got.append(ind.next(values[i], lengths[i]))
    assert same_list(got, sma_model(values, lengths))


# ---- exponential, weighted, Hull, volume-weighted and symmetric averages

EMA = _lib.Incr_fn_ema_ced39c
RMA = _lib.Incr_fn_rma_2dead7
WMA = _lib.Incr_fn_wma_656252
LWMA = _lib.Incr_fn_lwma_4d600f
HMA = _lib.Incr_fn_hma_2a7c25
VWMA = _lib.Incr_fn_vwma_e6754d
SWMA = _lib.Incr_fn_swma_cdab59


def random_walk(n, seed):
    rng = random.Random(seed)
    out, price = [], 100.0
    for _ in range(n):
        price += rng.gauss(0.0, 1.0)
        out.append(price)
    return out


def wma_model(values, length):
    out = []
    for i in range(len(values)):
        if length <= 0 or length > i + 1:
            out.append(NAN)
            continue
        total = norm = 0.0
        for j in range(length):
            w = float(length * (length - j))
            total = total + values[i - j] * w
            norm = norm + w
        out.append(total / norm)
    return out


@pytest.mark.parametrize(
    "cls, values, length, expected",
    [
        (EMA, [1.0, 2.0, 3.0, 4.0], 3, [NAN, NAN, 2.0, 3.0]),
        (EMA, [5.0, 7.0, NAN, 9.0], 1, [5.0, 7.0, NAN, 14.0]),
        (EMA, [1.0, 2.0, 3.0], 0, [NAN, NAN, NAN]),
        (EMA, [1.0, 2.0], -3, [1.0 / -3.0, (1.0 / -3.0) * 2.0 + -1.0 * 2.0]),
        (EMA, [1.0, 2.0, 3.0], HUGE, [NAN, NAN, NAN]),
        (RMA, [2.0, 4.0, 6.0], 2, [NAN, 3.0, 4.5]),
        (RMA, [1.0, 2.0, 3.0], 0, [NAN, NAN, NAN]),
        (RMA, [1.0, 2.0, 3.0], HUGE, [NAN, NAN, NAN]),
        (RMA, [4.0, NAN, 6.0, 8.0], 1, [4.0, NAN, 10.0, 8.0]),
        (RMA, [1.0, 2.0], -2, [-0.5, -0.5 * (1.0 - -0.5) + -0.5 * 2.0]),
    ],
    ids=[
        "ema seeds with the mean then smooths",
        "ema re-seeds after a na from the sum the seed left",
        "ema length 0",
        "ema negative length seeds at once with alpha 2 / (length + 1)",
        "ema huge length stays na at once",
        "rma alpha one over the length",
        "rma length 0",
        "rma huge length",
        "rma length 1 re-seeds after a na",
        "rma negative length seeds at once with alpha 1 / length",
    ],
)
def test_exponential_values(cls, values, length, expected):
    assert same_list(collect_of(cls, values, length), expected)


def test_exponential_defaults_and_model_on_a_walk_with_na():
    values = random_walk(2000, 3)
    for i in range(50, 2000, 173):
        values[i] = NAN
    assert same_list(collect_of(EMA, values), collect_of(EMA, values, 14))
    assert same_list(collect_of(RMA, values), collect_of(RMA, values, 14))
    assert same_list(collect_of(EMA, values, 14), ema_line(values, 14))
    assert same_list(collect_of(RMA, values, 9), ema_line(values, 9, rma_alpha))
    got = collect_of(EMA, values)
    assert all(math.isnan(v) for v in got[:13]) and got[13] == plain_sum(values[:14]) / 14.0


def test_ema_next_without_source_after_the_seed_reseeds():
    ctx, _ = ctx_over([1.0] * 6)
    ema = EMA(ctx)
    got = []
    for x in [2.0, 4.0, None, 6.0, 8.0]:
        ctx.next()
        got.append(ema.next(_11845_length=2) if x is None else ema.next(x, 2))
    # Seed 3.0, then na; the averaging call continues the sum the seed left (6), adds 6 and
    # takes out the value two steps back (4): the new seed is 4.0.
    a = 2.0 / 3.0
    assert same_list(got, [NAN, 3.0, NAN, 4.0, 4.0 * (1.0 - a) + a * 8.0])


@pytest.mark.parametrize("cls", [WMA, LWMA])
@pytest.mark.parametrize(
    "values, length, expected",
    [
        ([1.0, 2.0, 3.0], 3, [NAN, NAN, 42.0 / 18.0]),
        ([1.0, NAN, 3.0, 4.0, 5.0, 6.0], 3, [NAN, NAN, NAN, NAN, 26.0 / 6.0, 32.0 / 6.0]),
        ([5.0, NAN, 7.0], 1, [5.0, NAN, 7.0]),
        ([1.0, 2.0, 3.0], 0, [NAN, NAN, NAN]),
        ([1.0, 2.0, 3.0], -3, [NAN, NAN, NAN]),
        ([1.0, 2.0, 3.0], HUGE, [NAN, NAN, NAN]),
        ([1.0, 2.0, 3.0], 2**63 - 1, [NAN, NAN, NAN]),
    ],
    ids=["length 3", "a na in the window", "length 1", "length 0", "negative", "huge", "max"],
)
def test_weighted_values(cls, values, length, expected):
    assert same_list(collect_of(cls, values, length), expected)


def test_weighted_default_and_model_on_a_walk():
    values = random_walk(600, 5)
    values[300] = NAN
    for cls in (WMA, LWMA):
        assert same_list(collect_of(cls, values), wma_model(values, 14))
        assert same_list(collect_of(cls, values), collect_of(cls, values, 14))
    assert same_list(collect_of(WMA, values[:300], 30), wma_model(values[:300], 30))


def hma_model(values, length):
    half = int(0.5 * length)
    h, f = wma_model(values, half), wma_model(values, length)
    raw = [(a + a) - b for a, b in zip(h, f)]
    return wma_model(raw, int(math.sqrt(length)))


@pytest.mark.parametrize("length", [4, 9, 14])
def test_hma_matches_the_nested_weighted_averages(length):
    values = random_walk(200, length)
    got = collect_of(HMA, values, length)
    assert same_list(got, hma_model(values, length))
    first = next(i for i, v in enumerate(got) if not math.isnan(v))
    assert first == length + int(math.sqrt(length)) - 2
    # A na source holds na while it lies in the full window or in the root window after it.
    values[100] = NAN
    got = collect_of(HMA, values, length)
    assert same_list(got, hma_model(values, length))
    gap = [i for i, v in enumerate(got) if math.isnan(v) and i > first]
    assert gap == list(range(100, 100 + length + int(math.sqrt(length)) - 1))


def test_hma_default_length_first_value_on_step_16():
    got = collect_of(HMA, random_walk(40, 1))
    assert same_list(got, collect_of(HMA, random_walk(40, 1), 14))
    assert all(math.isnan(v) for v in got[:15]) and not math.isnan(got[15])


@pytest.mark.parametrize("length", [1, 0, -1, -5, HUGE, -(2**63)], ids=str)
def test_hma_degenerate_lengths_are_na_at_once(length):
    # A negative length used to leave the last average without a length and never return.
    assert all(math.isnan(v) for v in collect_of(HMA, [1.0, 2.0, 3.0, 4.0, 5.0], length))


def vwma_collect(values, volumes, length):
    store = vc.Ohlcv.from_bars(
        [
            vc.OhlcvBar(open=1.0, high=1.0, low=1.0, close=1.0, volume=v,
                        open_time=T0 + i * MINUTE, close_time=T0 + (i + 1) * MINUTE)
            for i, v in enumerate(volumes)
        ]
    )
    return VWMA(vc.Ctx(store)).collect(values, length)


@pytest.mark.parametrize(
    "values, volumes, length, expected",
    [
        ([1.0, 2.0, 3.0], [1.0, 1.0, 2.0], 2, [NAN, 1.5, 8.0 / 3.0]),
        ([1.0, 2.0, 3.0], [0.0, 0.0, 0.0], 2, [NAN, NAN, NAN]),
        ([1.0, 2.0, 3.0, 4.0], [1.0, NAN, 1.0, 1.0], 2, [NAN, NAN, 3.0, 3.5]),
        ([1.0, NAN, 3.0, 4.0], [1.0, 1.0, 1.0, 1.0], 2, [NAN, NAN, 1.5, 3.5]),
        ([1.0, 2.0], [1.0, 1.0], 0, [NAN, NAN]),
        ([1.0, 2.0], [1.0, 3.0], -1, [1.0, 7.0 / 4.0]),
        ([1.0, 2.0], [1.0, 3.0], HUGE, [NAN, NAN]),
    ],
    ids=["weights by volume", "zero volume", "na volume counts as 0", "na price delays the warm-up",
         "length 0", "negative length sums everything", "huge"],
)
def test_vwma_values(values, volumes, length, expected):
    assert same_list(vwma_collect(values, volumes, length), expected)


def test_vwma_default_length():
    values = random_walk(30, 2)
    ctx, _ = ctx_over(values)
    got = VWMA(ctx).collect(values)
    ctx.reset()
    assert same_list(got, VWMA(vc.Ctx(vc.Ohlcv.from_bars(make_bars(values)))).collect(values, 14))
    assert all(math.isnan(v) for v in got[:13]) and not math.isnan(got[13])


@pytest.mark.parametrize(
    "values, expected",
    [
        ([6.0, 12.0, 18.0, 24.0], [NAN, NAN, NAN, 15.0]),
        ([6.0, 12.0, 18.0, 24.0, NAN, 1.0, 2.0, 3.0, 4.0],
         [NAN, NAN, NAN, 15.0, NAN, NAN, NAN, NAN, 1.0 / 6.0 + 4.0 / 6.0 + 6.0 / 6.0 + 4.0 / 6.0]),
    ],
)
def test_swma_values(values, expected):
    assert same_list(collect_of(SWMA, values), expected)


def test_swma_sums_the_sixths_oldest_first():
    # The sum of the four sixths in this order, not the weighted sum over 6 (which rounds
    # differently on most values).
    values = random_walk(500, 8)
    expected = [NAN] * 3 + [
        ((x3 / 6.0 + (x2 + x2) / 6.0) + (x1 + x1) / 6.0) + x0 / 6.0
        for x3, x2, x1, x0 in zip(values, values[1:], values[2:], values[3:])
    ]
    assert same_list(collect_of(SWMA, values), expected)


@pytest.fixture(scope="module")
def walk():
    return random_walk(5000, 42)


def close_to(a, b):
    return all(abs(x - y) <= 1e-9 * max(abs(x), abs(y), 1e-300) for x, y in zip(a, b))


@pytest.mark.parametrize("cls, talib_name", [(EMA, "EMA"), (WMA, "WMA")], ids=["EMA", "WMA"])
@pytest.mark.parametrize("length", [2, 14, 50])
def test_agrees_with_talib(walk, cls, talib_name, length):
    talib = pytest.importorskip("talib")
    import numpy as np

    ours = collect_of(cls, walk, length)
    theirs = getattr(talib, talib_name)(np.array(walk), timeperiod=length)
    # Both average the first `length` values (the ema's seed is their simple mean) and then go
    # on alike: the ema smooths, the wma weights each window anew.
    assert all(math.isnan(v) for v in ours[: length - 1])
    assert close_to(ours[length - 1:], theirs[length - 1:])
