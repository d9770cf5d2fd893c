"""RSI composites: connors_rsi, stochastic_rsi and relative_volatility_index."""
import math

import numpy as np
import pytest

import _lib
import vurek_core as vc
from indicator_models import div, ema_line, population_stdev_line, rsi_line, sma_line
from indicator_bars import HUGE, NAN, all_na, ctx_over, make_bars, same_list
from indicator_bars import assert_close_list as close_to
from indicator_bars import collect_over as collect
from indicator_bars import random_walk as seeded_walk

CONNORS = _lib.Incr_fn_connors_rsi_0e5621
STOCH_RSI = _lib.Incr_fn_stochastic_rsi_afd35d
RVI = _lib.Incr_fn_relative_volatility_index_e970f7


def random_walk(n, seed=21, rounded=False):
    walk = seeded_walk(n, seed)
    # Rounded to whole units the walk repeats values: unchanged steps and tied rates.
    return np.round(walk) if rounded else walk


# ---- connors_rsi -----------------------------------------------------------------------------


def connors(values, rsi_length=3, up_down_length=2, roc_length=100):
    kw = {"_11943_up_down_length": up_down_length, "_11944_roc_length": roc_length}
    return collect(CONNORS, values, _11942_rsi_length=rsi_length, **kw)


def streak_of(src):
    out, s = [], 0.0
    for i, x in enumerate(src):
        p = src[i - 1] if i > 0 else NAN
        both = not math.isnan(x) and not math.isnan(p)
        if both and x == p:
            s = 0.0
        elif both and x > p:
            s = 1.0 if s <= 0 else s + 1.0
        else:
            s = -1.0 if s >= 0 else s - 1.0
        out.append(s)
    return out


def percent_rank_of(src, n):
    """100 * (count of i in 1..n with roc[i] <= roc[0]) / n from the step on which the bar
    index reaches n; na values and values before the start do not count."""
    roc = [NAN] + [100.0 * (src[i] - src[i - 1]) / src[i - 1] for i in range(1, len(src))]
    out = []
    for t in range(len(src)):
        if n <= 0 or t < n or math.isnan(roc[t]):
            out.append(NAN)
            continue
        count = sum(1 for i in range(1, n + 1) if t - i >= 0 and roc[t - i] <= roc[t])
        out.append(100.0 * count / n)
    return out


@pytest.mark.parametrize(
    "src, expected",
    [([1.0, 2.0, 3.0, 3.0, 2.0, 1.0], [-1.0, 1.0, 2.0, 0.0, -1.0, -2.0]),
     ([1.0, 2.0, NAN, 3.0], [-1.0, 1.0, -1.0, -2.0])],
    ids=["the first step counts as a fall", "a na value and the one after it count as falls"],
)
def test_streak_model_holds_the_hand_checked_streaks(src, expected):
    # The exact connors model below rests on this streak.
    assert streak_of(src) == expected


def test_connors_hand_checked():
    # Lengths 1: each relative strength is 100 after a rise, 0 after a fall and na (0 / 0) after
    # an unchanged value; the streak -1, 1, 2, 0, -1, -2 rises, rises, falls, falls, falls; the
    # rank over 1 is 100 when the previous rate is at most the newest one.
    got = connors([1.0, 2.0, 4.0, 4.0, 2.0, 1.0], 1, 1, 1)
    assert same_list(got, [NAN, 200.0 / 3.0, 100.0, NAN, 0.0, 100.0 / 3.0])


def test_connors_streak_counts_na_values_as_falls():
    # Source 1, 2, na, 3: streak -1, 1, -1, -2. With up_down_length 1 its relative strength is
    # 100, 0, 0 from step 2 on; a na source makes the source's own strength na.
    got = connors([1.0, 2.0, NAN, 3.0, 5.0], 1, 1, 1)
    assert same_list(got[:4], [NAN, 200.0 / 3.0, NAN, NAN])
    # Step 5: both strengths 100 (a rise, and the streak from -2 to 1), the rank 0 (the rate
    # before the newest is na).
    assert got[4] == pytest.approx(200.0 / 3.0, rel=1e-12)


@pytest.mark.parametrize("rounded", [False, True], ids=["random walk", "walk with ties"])
def test_connors_agrees_with_talib_rsi_of_source_and_streak(rounded):
    talib = pytest.importorskip("talib")
    # Both relative strengths against TA-Lib's RSI (the same seeding by the mean of the first
    # changes, then Wilder smoothing); the streak and the rank from their definitions.
    src = random_walk(3000, seed=3, rounded=rounded)
    streak = np.array(streak_of(list(src)))
    rank = np.array(percent_rank_of(list(src), 100))
    expected = ((talib.RSI(src, 3) + talib.RSI(streak, 2)) + rank) / 3.0
    got = connors(list(src))
    # From step 101 on, when the bar index reaches 100.
    assert sum(not math.isnan(v) for v in got) == 2900
    close_to(got, list(expected))


@pytest.mark.parametrize("roc_length", [0, -1, -HUGE, -(2**63)])
def test_connors_no_rank_pass_for_lengths_of_0_or_below(roc_length):
    assert all_na(connors(list(random_walk(40)), roc_length=roc_length))


@pytest.mark.parametrize(
    "kw",
    [{"roc_length": HUGE}, {"roc_length": 2**63 - 1}, {"rsi_length": HUGE},
     {"up_down_length": HUGE}, {"rsi_length": 0}, {"up_down_length": 0}],
)
def test_connors_lengths_that_give_na_at_once(kw):
    # A rank over more values than bars is never computed (the bar index never reaches it), and
    # relative strengths over 0 or huge lengths are na; none of them loops per unit of length.
    src = list(random_walk(40))
    assert not all_na(connors(src, roc_length=5))
    assert all_na(connors(src, **{"roc_length": 5, **kw}))


def test_connors_rank_reads_only_this_history():
    # The pass starts once the bar index reaches roc_length, which here happens before this
    # instance has that many rates: the rates before its first step do not count (the pass
    # stops at the oldest one), and the count is still divided by roc_length.
    ctx, _ = ctx_over([1.0] * 10)
    while ctx.bar_index < 8:
        ctx.next()
    ind = CONNORS(ctx)
    kw = {"_11942_rsi_length": 1, "_11943_up_down_length": 1, "_11944_roc_length": 5}
    got = [ind.next(_11941_src=x, **kw) for x in [1.0, 2.0, 4.0]]
    # Step 3: both strengths 100; rates na, 100, 100: one of five counts.
    assert same_list(got, [NAN, (200.0 + 0.0) / 3.0, (200.0 + 20.0) / 3.0])


def test_connors_earlier_na_rate_does_not_count():
    src = [10.0, 11.0, NAN, 12.0, 13.0, 14.0, 13.0, 15.0]
    got = connors(src, 1, 1, 4)
    rank = percent_rank_of(src, 4)
    # Step 8: the rate 200/13 against the four before it (na, 100/12, 100/13, -100/14): the
    # three present ones are below it, the na one does not count.
    assert rank[7] == 100.0 * 3 / 4
    assert got[7] == pytest.approx((100.0 + 100.0 + rank[7]) / 3.0, rel=1e-12)


@pytest.mark.parametrize("lengths", [(3, 2, 100), (2, 3, 7), (1, 1, 1), (5, 4, 30)])
def test_connors_equals_its_model_to_the_last_digit(lengths):
    # The three terms from their models, added in order (the two strengths first) and divided
    # by 3; on a walk with ties, so unchanged steps and tied rates are met.
    rsi_length, up_down_length, roc_length = lengths
    src = list(random_walk(600, seed=8, rounded=True))
    expected = [
        ((a + b) + c) / 3.0
        for a, b, c in zip(
            rsi_line(src, rsi_length),
            rsi_line(streak_of(src), up_down_length),
            percent_rank_of(src, roc_length),
        )
    ]
    assert same_list(connors(src, *lengths), expected)


# ---- stochastic_rsi --------------------------------------------------------------------------


def stoch_rsi(values, stoch_length=14, rsi_length=14, k=3, d=3):
    kw = {"_11983_stoch_length": stoch_length, "_11984_rsi_length": rsi_length, "_11985_k": k}
    return collect(STOCH_RSI, values, _11986_d=d, **kw)


def test_stoch_rsi_hand_checked_pairs():
    # rsi over 1: na, 100, 0, 100, 100; the stochastic over 2: na, 0/0, 0, 100, 0/0; the k line
    # over 1 adds a na stochastic as 0 once warmed up; the d line averages two k values.
    got = stoch_rsi([1.0, 2.0, 1.0, 2.0, 3.0], 2, 1, 1, 2)
    assert same_list(got, [(NAN, NAN), (NAN, NAN), (0.0, NAN), (100.0, 50.0), (0.0, 50.0)])


def stoch_rsi_model(src, stoch_length, rsi_length, k, d):
    """The k and d lines from their definitions, for stoch_length 2 or more: the extremes of the
    strengths present among the newest stoch_length (na when the newest is na), from the step
    on which stoch_length steps were made."""
    rsi = rsi_line(src, rsi_length)
    stoch = []
    for t, r in enumerate(rsi):
        window = [v for v in rsi[max(0, t - stoch_length + 1) : t + 1] if not math.isnan(v)]
        if t < stoch_length - 1 or math.isnan(r):
            stoch.append(NAN)
        else:
            lowest, highest = min(window), max(window)
            stoch.append(div(100.0 * (r - lowest), highest - lowest))
    k_line = sma_line(stoch, k)
    return list(zip(k_line, sma_line(k_line, d)))


@pytest.mark.parametrize("lengths", [(14, 14, 3, 3), (3, 2, 2, 4), (5, 7, 1, 1), (2, 1, 3, 2)])
def test_stoch_rsi_equals_its_model_to_the_last_digit(lengths):
    # The stochastic multiplies the distance from the lowest by 100 before dividing by the range.
    src = list(random_walk(400, seed=9, rounded=True))
    assert same_list(stoch_rsi(src, *lengths), stoch_rsi_model(src, *lengths))


def test_stoch_rsi_constant_strength_is_na():
    # A strictly rising source keeps the strength at 100: the range is 0, every stochastic is
    # 0 / 0, and the k line never warms up.
    got = stoch_rsi([float(v) for v in range(1, 60)])
    assert all(math.isnan(k) and math.isnan(d) for k, d in got)


def test_stoch_rsi_agrees_with_talib_stochrsi():
    talib = pytest.importorskip("talib")
    # TA-Lib's STOCHRSI returns the raw stochastic of the RSI as fastk and its simple average
    # as fastd: fastd over k is this k line; the d line is a further average over d (checked
    # with TA-Lib's SMA of fastd). They differ by design during the warm-up: here the range is
    # taken as soon as stoch_length steps were made, over the strengths present in the window
    # (the first 14 are na), while TA-Lib waits for a full window of strengths. Compared from
    # the step on which both lines rest on full windows only, with a tolerance for values near
    # 0 on the 0..100 scale.
    src = random_walk(4000, seed=17)
    got = stoch_rsi(list(src))
    _, fastd = talib.STOCHRSI(src, timeperiod=14, fastk_period=14, fastd_period=3, fastd_matype=0)
    k_line = [k for k, _ in got]
    d_line = [d for _, d in got]
    # The first range over 14 steps holds one strength (0 / 0); two strengths give the first
    # stochastic at step 16, the k line over 3 starts at step 18.
    assert all_na(k_line[:17]) and not math.isnan(k_line[17])
    full_k = 14 + 13 + 2  # strengths from step 15, a full range 13 steps later, 3 of them
    assert np.isnan(fastd[full_k - 1]) and not np.isnan(fastd[full_k])
    close_to(k_line[full_k:], list(fastd[full_k:]), abs_=1e-9)
    close_to(d_line[full_k + 2 :], list(talib.SMA(fastd, 3)[full_k + 2 :]), abs_=1e-9)


@pytest.mark.parametrize(
    "kw",
    [{"stoch_length": HUGE}, {"rsi_length": HUGE}, {"k": HUGE}, {"d": -HUGE}, {"k": 0},
     {"rsi_length": 0}, {"stoch_length": 2**63 - 1}],
)
def test_stoch_rsi_degenerate_lengths(kw):
    got = stoch_rsi(list(random_walk(60)), **kw)
    if "d" in kw:
        # A negative d needs no warm-up and takes nothing out: the running total of the k line
        # (na as 0) over d.
        assert all(math.isnan(d) or d <= 0.0 for _, d in got)
    else:
        assert all(math.isnan(d) for _, d in got)


def test_stoch_rsi_stoch_length_1_or_below():
    # Over 1 value the highest and the lowest are the newest: 0 / 0 on every step. Below 1
    # the extremes are taken over the previous and the newest values.
    src = list(random_walk(80, seed=4))
    assert all(math.isnan(k) for k, _ in stoch_rsi(src, 1))
    got = stoch_rsi(src, 0, 2, 1, 1)
    k_line = [k for k, _ in got]
    present = [v for v in k_line if not math.isnan(v)]
    assert present
    assert all(v == pytest.approx(0.0, abs=1e-9) or v == pytest.approx(100.0) for v in present)


# ---- relative_volatility_index ---------------------------------------------------------------


def rvi(values, length=14):
    return collect(RVI, values, _11976_length=length)


def test_rvi_agrees_with_talib_stddev_and_ema():
    talib = pytest.importorskip("talib")
    # TA-Lib's STDDEV (population) and EMA give the same two averages once their seeds have
    # faded. The seeds differ by design: here a fall credits 0.0 even while the deviation is
    # still na, and the averages are seeded by the mean of the newest n credits as soon as n of
    # them are present (the na ones as 0); TA-Lib's EMA is seeded on the credits from the first
    # present deviation on. (13/15)^400 is far below 1e-9, so they agree from step 400 on.
    src = random_walk(3000, seed=12)
    n = 14
    got = rvi(list(src))
    sd = talib.STDDEV(src, n, 1.0)
    change = np.concatenate([[np.nan], np.diff(src)])
    rising = np.where(change <= 0, 0.0, sd)[n - 1 :]
    falling = np.where(change > 0, 0.0, sd)[n - 1 :]
    up, down = talib.EMA(rising, n), talib.EMA(falling, n)
    expected = np.concatenate([np.full(n - 1, np.nan), 100.0 * (up / (down + up))])
    close_to(got[400:], list(expected[400:]), rel=1e-9)


def rvi_model(src, n):
    """The index from its definition: the population deviation (terms of at most 1e-10 as 0)
    credited to the rising or the falling side, each side's exponential average, their ratio."""
    rising, falling = [], []
    for t, (x, sd) in enumerate(zip(src, population_stdev_line(src, n))):
        before = src[t - 1] if t > 0 else NAN
        change = x - before
        rising.append(0.0 if not math.isnan(change) and change <= 0.0 else sd)
        falling.append(0.0 if not math.isnan(change) and x > before else sd)
    return [100.0 * div(u, d + u) for u, d in zip(ema_line(rising, n), ema_line(falling, n))]


@pytest.mark.parametrize("n", [14, 2, 5])
def test_rvi_equals_its_model_to_the_last_digit(n):
    # The deviation divides by n (not n - 1), and the ratio is formed before the product.
    src = list(random_walk(500, seed=13))
    src[40] = NAN
    assert same_list(rvi(src, n), rvi_model(src, n))


def test_rvi_warm_up():
    # A fall credits 0.0 to the rising side at once, so that average can warm up before the
    # deviation: with n = 3 on a source that falls at every step the rising average (of 0.0
    # credits from step 2) is present from step 4, the falling one (of the deviations, from
    # step 3) from step 5.
    got = rvi([10.0, 9.0, 7.0, 4.0, 0.0, -5.0], 3)
    assert all_na(got[:4]) and got[4:] == [0.0, 0.0]


@pytest.mark.parametrize(
    "src, expected",
    [
        ([5.0] * 20, "na"),
        ([float(v * v) for v in range(1, 20)], 100.0),
        ([float(400 - v * v) for v in range(1, 20)], 0.0),
    ],
    ids=["constant", "rising", "falling"],
)
def test_rvi_direction(src, expected):
    got = rvi(src, 3)
    if expected == "na":
        assert all_na(got)
    else:
        assert all_na(got[:4]) and all(v == pytest.approx(expected, abs=1e-12) for v in got[4:])


def test_rvi_hand_checked():
    # Length 2 on 1, 3, 2, 5: deviations na, 1, 0.5, 1.5; rising na, 1, 0, 1.5; falling na, 0,
    # 0.5, 0; averages over 2 from step 3: up 0.5 -> 0.5/3 + 1.5 * 2/3, down 0.25 -> 0.25/3.
    got = rvi([1.0, 3.0, 2.0, 5.0], 2)
    up3, down3 = 0.5, 0.25
    up4 = up3 * (1.0 - 2.0 / 3.0) + (2.0 / 3.0) * 1.5
    down4 = down3 * (1.0 - 2.0 / 3.0) + (2.0 / 3.0) * 0.0
    assert same_list(got, [NAN, NAN, 100.0 * (up3 / (down3 + up3)), 100.0 * (up4 / (down4 + up4))])


@pytest.mark.parametrize("length", [0, 1, -3, HUGE, -HUGE, 2**63 - 1])
def test_rvi_degenerate_lengths_give_na(length):
    # 0 and below: no deviation; 1: a deviation of 0 over one value, so 0 / 0; huge: the
    # deviation needs more values than the history holds and returns at once.
    assert all_na(rvi(list(random_walk(50)), length))


def test_rvi_na_source_value_gives_na():
    # An na value makes the deviation and the change na: both sides are credited na, and the
    # smoothed averages are na on that step.
    got = rvi([1.0, 3.0, 2.0, 5.0, NAN, 4.0], 2)
    assert not math.isnan(got[3]) and math.isnan(got[4])


def test_connors_rank_waits_for_the_bar_index_not_the_steps():
    # Two next calls on bar 0 are two steps, but the bar index stays 0, below roc_length 1: no
    # rank, so na, although the strengths over 1 are present on the second step.
    ctx = vc.Ctx(vc.Ohlcv.from_bars(make_bars([1.0])))
    ind = CONNORS(ctx)
    kw = {"_11942_rsi_length": 1, "_11943_up_down_length": 1, "_11944_roc_length": 1}
    assert same_list([ind.next(_11941_src=1.0, **kw), ind.next(_11941_src=2.0, **kw)], [NAN, NAN])
