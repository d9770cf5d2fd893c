"""Volume-flow indicators: chaikin money flow, money flow index and ease of movement, over the
strict rolling sums of the rolling-mean state."""
import math
import random
from functools import partial

import numpy as np
import pytest

import _lib
from indicator_bars import HUGE, INF, NAN, all_na, ctx_of_rows, ctx_over, random_hlc, same_list
from indicator_models import div, rolling_sum_line

CMF = _lib.Incr_fn_chaikin_money_flow_4d9fa7
MFI = _lib.Incr_fn_money_flow_index_87f999
EOM = _lib.Incr_fn_ease_of_movement_711e45


ctx_of = partial(ctx_of_rows, columns="hlcv")


# ---- chaikin money flow ---------------------------------------------------------------------

AT_HIGH, AT_LOW, AT_MID = (10.0, 8.0, 10.0, 100.0), (10.0, 8.0, 8.0, 50.0), (10.0, 8.0, 9.0, 30.0)


@pytest.mark.parametrize(
    "rows, length, expected",
    [
        ([AT_HIGH, AT_LOW, AT_MID], 3, [NAN, NAN, (100.0 - 50.0 + 0.0) / 180.0]),
        ([AT_HIGH, AT_LOW, AT_MID], 1, [1.0, -1.0, 0.0]),
        ([AT_HIGH, AT_LOW, AT_MID], -1, [1.0, 50.0 / 150.0, 50.0 / 180.0]),
        ([AT_HIGH, AT_LOW, AT_MID], 0, [NAN, NAN, NAN]),
        ([AT_HIGH, AT_LOW, AT_MID], HUGE, [NAN, NAN, NAN]),
        ([(10.0, 8.0, 10.0, 0.0)] * 3, 2, [NAN, NAN, NAN]),
        # A bar without range gives 0 even with na close and volume; its na volume is not
        # counted, so the volume sum is ready one step after the money-flow sum.
        ([(5.0, 5.0, NAN, NAN), AT_HIGH, AT_LOW], 2, [NAN, NAN, 50.0 / 150.0]),
        # A bar with range and na volume: its money-flow volume is na too, and counts as 0.
        (
            [AT_HIGH, (10.0, 8.0, 10.0, NAN), AT_LOW, AT_MID],
            2,
            [NAN, NAN, -50.0 / 50.0, -50.0 / 80.0],
        ),
    ],
    ids=[
        "close at high, at low and at the midpoint",
        "length 1 is the bar's own position",
        "a negative length sums everything",
        "length 0 is 0 / 0",
        "a huge length never warms up",
        "zero volume throughout is 0 / 0",
        "a bar without range contributes 0 whatever its close and volume",
        "a na volume delays the warm-up",
    ],
)
def test_chaikin_money_flow_values(rows, length, expected):
    assert same_list(CMF(ctx_of(rows)).collect(length), expected)


def test_chaikin_money_flow_default_length_is_20():
    rng = random.Random(3)
    rows = []
    for _ in range(25):
        c = rng.uniform(90, 110)
        rows.append((c + rng.uniform(0.1, 2), c - rng.uniform(0.1, 2), c, rng.uniform(10, 1000)))
    got = CMF(ctx_of(rows)).collect()
    assert all_na(got[:19])
    mfv = [(((c + c) - lo) - h) / (h - lo) * v for h, lo, c, v in rows]
    assert got[19] == pytest.approx(sum(mfv[:20]) / sum(r[3] for r in rows[:20]), rel=1e-12)
    assert same_list(got, CMF(ctx_of(rows)).collect(None))


def test_chaikin_money_flow_nonzero_flow_over_zero_volume_sum_is_infinite():
    # Volumes +5 and -5 sum to 0 while the flows sum to 10.
    rows = [(10.0, 8.0, 10.0, 5.0), (10.0, 8.0, 8.0, -5.0)]
    assert same_list(CMF(ctx_of(rows)).collect(2), [NAN, INF])


# ---- money flow index -----------------------------------------------------------------------


def test_money_flow_index_hand_values():
    src = [10.0, 11.0, 10.0, 10.0, 12.0]
    ctx, _ = ctx_over(src)  # volumes 100, 101, 102, ...
    got = MFI(ctx).collect(src, 3)
    # Step 1 has no change: its flow 100 * 10 enters both sums. Step 4 is unchanged: no flow.
    u3, d3 = 1000.0 + 1111.0 + 0.0, 1000.0 + 0.0 + 1020.0
    u4, d4 = u3 + 0.0 - 1000.0, d3 + 0.0 - 1000.0
    u5, d5 = u4 + 1248.0 - 1111.0, d4 + 0.0 - 0.0
    sums = [(u3, d3), (u4, d4), (u5, d5)]
    expected = [NAN, NAN] + [100.0 - 100.0 / (1.0 + u / d) for u, d in sums]
    assert same_list(got, expected)


@pytest.mark.parametrize(
    "src, volumes, length, expected",
    [
        ([1.0, 2.0, 3.0, 4.0], [1.0] * 4, 2, [NAN, 100.0 - 100.0 / (1.0 + 3.0), 100.0, 100.0]),
        ([4.0, 3.0, 2.0, 1.0], [1.0] * 4, 2, [NAN, 100.0 - 100.0 / (1.0 + 4.0 / 7.0), 0.0, 0.0]),
        ([1.0, 2.0, 3.0], [0.0] * 3, 2, [NAN, NAN, NAN]),
        ([1.0, 2.0, 3.0], [1.0] * 3, 0, [NAN, NAN, NAN]),
        ([1.0, 2.0, 3.0], [1.0] * 3, HUGE, [NAN, NAN, NAN]),
        ([1.0, 2.0, 1.0], [1.0] * 3, -1, [50.0, 100.0 - 100.0 / (1.0 + 3.0 / 1.0), 60.0]),
    ],
    ids=[
        "only rising: 100 once the first step left",
        "only falling: 0 once the first step left",
        "zero volume is 0 / 0",
        "length 0 is 0 / 0",
        "a huge length never warms up",
        "a negative length sums everything",
    ],
)
def test_money_flow_index_values(src, volumes, length, expected):
    rows = [(c + 1.0, c - 1.0, c, v) for c, v in zip(src, volumes)]
    assert same_list(MFI(ctx_of(rows)).collect(src, length), expected)


def test_money_flow_index_na_source_flows_are_not_counted_and_the_next_enters_both_sums():
    rows = [(c + 1.0, c - 1.0, c, 1.0) for c in [1.0, 2.0, 3.0, 4.0, 5.0]]
    ctx = ctx_of(rows)
    ind = MFI(ctx)
    got = []
    for x in [1.0, 2.0, None, 4.0, 5.0]:
        ctx.next()
        got.append(ind.next(_12099_length=2) if x is None else ind.next(x, 2))
    # Up flows 1, 2, na, 4, 5 and down flows 1, 0, na, 4, 0: step 3 adds nothing and is not
    # counted (the window then holds steps 2 and 3), step 4 has no change (the source before it
    # is na) so its flow enters both sums.
    expected = [NAN, 75.0, 100.0, 50.0, 100.0 - 100.0 / (1.0 + 9.0 / 4.0)]
    assert same_list(got, expected)


def test_money_flow_index_agrees_with_talib():
    talib = pytest.importorskip("talib")
    high, low, close, volume = random_hlc(3000, 11, spread=(0.05, 2.0), volume=(100.0, 10000.0))
    typical = (high + low + close) / 3.0
    ctx = ctx_of(zip(high, low, close, volume))
    got = np.array(MFI(ctx).collect(list(typical), 14))
    want = talib.MFI(high, low, close, volume, 14)
    # By design the first value differs: here the first bar (which has no change) enters both
    # sums, so the value on bar 13 has no TA-Lib counterpart. From bar 14 the windows agree.
    assert np.isnan(got[:13]).all() and not np.isnan(got[13]) and np.isnan(want[13])
    np.testing.assert_allclose(got[14:], want[14:], rtol=1e-9, atol=0.0)


# ---- ease of movement -----------------------------------------------------------------------


def test_ease_of_movement_hand_values_and_default_warm_up():
    closes = [10.0, 12.0, 11.0, 15.0, 15.0, 14.0, 16.0, 18.0, 17.0, 20.0, 22.0, 21.0, 25.0, 24.0]
    closes += [23.0, 26.0, 30.0]
    ctx, _ = ctx_over(closes)  # hl2 is the close, range 2, volumes 100, 101, ...
    got = EOM(ctx).collect()
    raw = [NAN]
    for i in range(1, len(closes)):
        raw.append(((10000.0 * (closes[i] - closes[i - 1])) * 2.0) / (100.0 + i))
    assert all_na(got[:14])
    total = 0.0
    for x in raw[1:15]:
        total += x
    assert got[14] == total / 14.0
    assert got[15] == ((total + raw[15]) - raw[1]) / 14.0
    ctx, _ = ctx_over(closes)
    assert same_list(EOM(ctx).collect(None, None), got)


def test_ease_of_movement_divisor_scales_and_zero_gives_zero():
    closes = [10.0, 12.0, 11.0, 15.0, 13.0]
    by = {}
    for d in [1, 10000, 0, HUGE]:
        ctx, _ = ctx_over(closes)
        by[d] = EOM(ctx).collect(2, d)
    assert all_na(by[1][:2])
    assert by[10000][2:] == pytest.approx([10000.0 * v for v in by[1][2:]], rel=1e-12)
    assert by[0][2:] == [0.0, 0.0, 0.0]
    assert by[HUGE][2:] == pytest.approx([float(HUGE) * v for v in by[1][2:]], rel=1e-12)


@pytest.mark.parametrize(
    "length, expected",
    [(0, [NAN] * 5), (HUGE, [NAN] * 5), (-2, None)],
    ids=["length 0", "a huge length", "a negative length"],
)
def test_ease_of_movement_lengths(length, expected):
    # Volume 1 and range 2: the raw values are 20000 times the midpoint's move.
    rows = [(c + 1.0, c - 1.0, c, 1.0) for c in [1.0, 2.0, 4.0, 3.0, 3.0]]
    got = EOM(ctx_of(rows)).collect(length)
    if expected is None:
        # A negative length passes the count test at once (the first step's na counts as 0)
        # and never takes a value out: the running total divided by the length.
        raw = [0.0, 20000.0, 40000.0, -20000.0, 0.0]
        total, expected = 0.0, []
        for x in raw:
            total += x
            expected.append(total / -2.0)
    assert same_list(got, expected)


def test_ease_of_movement_zero_volume_is_infinite_while_in_the_window_then_na_for_good():
    closes = [1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0]
    rows = [(c + 1.0, c - 1.0, c, 0.0 if i == 3 else 1.0) for i, c in enumerate(closes)]
    got = EOM(ctx_of(rows)).collect(2)
    assert same_list(got, [NAN, NAN, 20000.0, INF, INF, NAN, NAN])


# ---- chaikin money flow and money flow index against the arithmetic as written -----------------


def awkward_rows(n, seed):
    """Random bars with flat ranges, zero volumes and a na in some field. Prices and ranges
    span several magnitudes, so that another order of the operations rounds differently."""
    rng = random.Random(seed)
    rows = []
    for _ in range(n):
        c = 10.0 ** rng.uniform(-2.0, 4.0)
        h, lo = c + c * rng.uniform(0.0, 3.0), c - c * rng.uniform(0.0, 0.99)
        if rng.random() < 0.15:
            h = lo = c
        row = [h, lo, c, rng.choice([0.0, rng.uniform(1.0, 100.0), rng.uniform(1.0, 100.0)])]
        if rng.random() < 0.1:
            row[rng.randrange(4)] = NAN
        rows.append(tuple(row))
    return rows


def cmf_model(rows, n):
    mfv = [0.0 if h == lo else div(((c + c) - lo) - h, h - lo) * v for h, lo, c, v in rows]
    volumes = [v for _, _, _, v in rows]
    return [div(a, b) for a, b in zip(rolling_sum_line(mfv, n), rolling_sum_line(volumes, n))]


def mfi_model(rows, src, n):
    up, down = [], []
    for i, x in enumerate(src):
        ch = x - (src[i - 1] if i else NAN)
        v = rows[i][3]
        up.append(v * x if math.isnan(ch) else v * (0.0 if ch <= 0.0 else x))
        down.append(v * x if math.isnan(ch) else v * (0.0 if ch >= 0.0 else x))
    sums = zip(rolling_sum_line(up, n), rolling_sum_line(down, n))
    return [100.0 - div(100.0, 1.0 + div(u, d)) for u, d in sums]


@pytest.mark.parametrize("length", [1, 2, 3, 20, 0, -1, -4])
@pytest.mark.parametrize("seed", [1, 2, 3])
def test_flows_follow_the_written_arithmetic_bit_for_bit(seed, length):
    rows = awkward_rows(60, seed)
    assert same_list(CMF(ctx_of(rows)).collect(length), cmf_model(rows, length))
    src = [c for _, _, c, _ in rows]
    src[5::7] = src[4::7][: len(src[5::7])]  # unchanged sources: no flow either way
    assert same_list(MFI(ctx_of(rows)).collect(src, length), mfi_model(rows, src, length))
