"""Deviation around the rolling mean: Incr_fn_dev_6fb05e, Incr_fn_stdev_829075 and
Incr_fn_cci_16ad30 over dev_kernel and stdev_kernel."""
import math

import numpy as np
import pytest

import _lib
from indicator_bars import NAN, assert_close_past, ctx_over, random_walk, same_list
from indicator_bars import collect_over as collect

DEV = _lib.Incr_fn_dev_6fb05e
STDEV = _lib.Incr_fn_stdev_829075
CCI = _lib.Incr_fn_cci_16ad30


def close_list(a, b):
    return len(a) == len(b) and all(
        (math.isnan(x) and math.isnan(y)) or x == pytest.approx(y, rel=1e-9, abs=0)
        for x, y in zip(a, b)
    )


@pytest.mark.parametrize(
    "cls, values, args, expected",
    [
        (DEV, [1.0, 2.0, 3.0], (3,), [NAN, NAN, 2.0 / 3.0]),
        (STDEV, [1.0, 2.0, 3.0], (3,), [NAN, NAN, math.sqrt(2.0 / 3.0)]),
        (STDEV, [1.0, 2.0, 3.0], (3, True), [NAN, NAN, math.sqrt(2.0 / 3.0)]),
        (STDEV, [1.0, 2.0, 3.0], (3, False), [NAN, NAN, 1.0]),
        (STDEV, [2.0, 4.0, 4.0, 4.0, 5.0, 5.0, 7.0, 9.0], (8,), [NAN] * 7 + [2.0]),
        (STDEV, [2.0, 4.0, 4.0, 4.0, 5.0, 5.0, 7.0, 9.0], (8, False), [NAN] * 7
         + [math.sqrt(32.0 / 7.0)]),
        (CCI, [1.0, 3.0], (2,), [NAN, 1.0 / 0.015]),
        (DEV, [5.0] * 4, (3,), [NAN, NAN, 0.0, 0.0]),
        (STDEV, [5.0] * 4, (3,), [NAN, NAN, 0.0, 0.0]),
        (CCI, [5.0] * 4, (3,), [NAN, NAN, NAN, NAN]),
        (STDEV, [1.0, 1.0, 1.0], (1, False), [NAN, NAN, NAN]),
    ],
    ids=[
        "dev over three",
        "stdev over three, biased by default",
        "stdev over three, biased",
        "stdev over three, unbiased",
        "stdev over eight, biased",
        "stdev over eight, unbiased",
        "cci over two",
        "dev of a constant is 0",
        "stdev of a constant is 0",
        "cci of a constant is 0 / 0",
        "unbiased over one divides 0 by 0",
    ],
)
def test_hand_checked(cls, values, args, expected):
    assert close_list(collect(cls, values, *args), expected)


@pytest.mark.parametrize(
    "values, length, expected",
    [
        # The deviations are 5e-6 each: counted as themselves, not replaced by 15.0.
        ([1.0, 1.00001], 2, [NAN, 5e-06]),
        ([1e-5, 3e-5, 2e-5], 3, [NAN, NAN, math.sqrt(2e-10 / 3.0)]),
        # A deviation of at most 1e-10 still counts as 0.
        ([1.0, 1.0 + 1e-10], 2, [NAN, 0.0]),
    ],
    ids=["near-constant", "small values", "tiny deviations are zeroed"],
)
def test_stdev_small_deviations_count_as_themselves(values, length, expected):
    assert close_list(collect(STDEV, values, length), expected)
    unbiased = collect(STDEV, values, length, False)
    scale = math.sqrt(length / (length - 1))
    assert close_list(unbiased, [v * scale for v in expected])


def test_cci_divides_by_the_product_of_0_015_and_the_deviation(walk):
    # Exactly (src - mean) / (0.015 * deviation) with the mean of sma and the deviation of dev:
    # the product first, so neither a division by 0.015 and then by the deviation nor a
    # multiplication by 1 / 0.015 gives the same bits.
    values = walk[:600].tolist()
    values[200] = NAN
    means = collect(_lib.Incr_fn_sma_6783f4, values, 20)
    devs = collect(DEV, values, 20)
    expected = [(x - m) / (0.015 * d) if d != 0.0 else NAN for x, m, d in zip(values, means, devs)]
    assert same_list(collect(CCI, values, 20), expected)


@pytest.mark.parametrize("cls", [DEV, STDEV, CCI])
@pytest.mark.parametrize("length", [0, -1, -7])
def test_lengths_of_0_or_less_give_na(cls, length):
    assert all(math.isnan(v) for v in collect(cls, [1.0, 2.0, 4.0, 8.0], length))


@pytest.mark.parametrize("cls", [DEV, STDEV, CCI])
def test_length_1(cls):
    out = collect(cls, [3.0, NAN, 5.0], 1)
    expected = {DEV: [0.0, NAN, 0.0], STDEV: [0.0, NAN, 0.0], CCI: [NAN, NAN, NAN]}[cls]
    assert same_list(out, expected)


def test_stdev_without_a_length_is_na_on_every_step():
    values = [1.0, 2.0, 4.0, 7.0, 11.0]
    assert all(math.isnan(v) for v in collect(STDEV, values))
    assert all(math.isnan(v) for v in collect(STDEV, values, None, False))
    ctx, _ = ctx_over([1.0])
    ind = STDEV(ctx)
    assert math.isnan(ind.next(1.0)) and math.isnan(ind.next(2.0, None))


@pytest.mark.parametrize("cls", [DEV, CCI])
def test_default_length_is_14(cls):
    values = [float(i * i % 17) for i in range(30)]
    assert same_list(collect(cls, values), collect(cls, values, 14))
    assert all(math.isnan(v) for v in collect(cls, values)[:13])


@pytest.mark.parametrize("cls", [DEV, STDEV, CCI])
def test_a_na_source_holds_na_for_length_steps(cls):
    values = [1.0, 2.0, 4.0, 3.0, NAN, 5.0, 6.0, 2.0, 8.0]
    out = collect(cls, values, 3)
    assert all(math.isnan(v) for v in out[:2] + out[4:7])
    assert not any(math.isnan(v) for v in out[2:4] + out[7:])


@pytest.mark.parametrize("cls", [DEV, STDEV, CCI])
def test_huge_length_is_bounded(cls):
    # The window is longer than any history: na at once, without walking the length.
    ctx, _ = ctx_over([1.0] * 5000)
    out = cls(ctx).collect([float(i) for i in range(5000)], 2**62)
    assert all(math.isnan(v) for v in out)


def deviation_model(values, n):
    """Mean absolute deviation, standard deviation and cci over a fresh window each step (the
    mean comes from a running sum, so only agreement to rounding is expected)."""
    dev, sd, cci = [], [], []
    for i in range(len(values)):
        if i + 1 < n:
            dev.append(NAN), sd.append(NAN), cci.append(NAN)
            continue
        window = values[i + 1 - n : i + 1]
        mean = sum(window) / n
        d = sum(abs(x - mean) for x in window) / n
        dev.append(d)
        sd.append(math.sqrt(sum((x - mean) ** 2 for x in window) / n))
        cci.append((values[i] - mean) / (0.015 * d))
    return dev, sd, cci


@pytest.fixture(scope="module")
def walk():
    return random_walk(4000, 5)


@pytest.mark.parametrize("length", [3, 14, 30])
def test_against_a_fresh_window(walk, length):
    values = walk[:500].tolist()
    dev, sd, cci = deviation_model(values, length)
    for cls, expected in ((DEV, dev), (STDEV, sd), (CCI, cci)):
        ours = np.array(collect(cls, values, length))
        np.testing.assert_allclose(ours, np.array(expected), rtol=1e-9, atol=1e-12)


@pytest.mark.parametrize("length", [2, 14, 50])
def test_stdev_agrees_with_talib_stddev(walk, length):
    talib = pytest.importorskip("talib")
    ours = np.array(collect(STDEV, walk.tolist(), length))
    theirs = talib.STDDEV(walk, timeperiod=length, nbdev=1.0)  # population deviation
    assert_close_past(ours, theirs, length - 1)


@pytest.mark.parametrize("length", [5, 14, 50])
def test_cci_agrees_with_talib_cci(walk, length):
    # TA-Lib's CCI runs on the typical price of high, low and close; given the source as all
    # three, its typical price is the source itself and the algorithm is the same. (Length 2
    # is left out: there the mean deviation is half of one difference of two close values, and
    # the running mean's rounding alone moves the quotient by more than 1e-9.)
    talib = pytest.importorskip("talib")
    ours = np.array(collect(CCI, walk.tolist(), length))
    theirs = talib.CCI(walk, walk, walk, timeperiod=length)
    assert_close_past(ours, theirs, length - 1)
