"""Aroon: Incr_fn_aroon_ef4f8c, the two lines of the highest high and the lowest low of the newest
length + 1 bars, read from the runtime's high and low series."""

import numpy as np
import pytest

import _lib
from indicator_bars import NAN, ctx_of_rows, random_hlc, same, same_list
from indicator_models import scan_offset  # the plain scan of the offset kernels

AROON = _lib.Incr_fn_aroon_ef4f8c


def ctx_hl(highs, lows):
    """Bars of the given highs and lows; open and close are the low."""
    return ctx_of_rows(zip(highs, lows, lows), "hlc", timed=True)


def aroon(highs, lows, length=None):
    return AROON(ctx_hl(highs, lows)).collect(length)


def aroon_model(highs, lows, n):
    out = []
    for i in range(len(highs)):
        if i + 1 < n + 1:
            out.append((NAN, NAN))
            continue
        up = scan_offset(highs[: i + 1], n + 1, True)
        down = scan_offset(lows[: i + 1], n + 1, False)
        out.append((float((n + up) * 100) / float(n), float((n + down) * 100) / float(n)))
    return out


@pytest.mark.parametrize(
    "highs, lows, length, expected",
    [
        ([1.0, 2.0, 3.0, 4.0], [0.0, 1.0, 2.0, 3.0], 2, [(NAN, NAN)] * 2 + [(100.0, 0.0)] * 2),
        ([5.0] * 4, [1.0] * 4, 3, [(NAN, NAN)] * 3 + [(0.0, 0.0)]),
        ([3.0, 9.0, 1.0, 2.0, 3.0], [1.0, 0.0, 0.5, 0.7, 0.9], 4, [(NAN, NAN)] * 4 + [(25.0, 25.0)]),
        ([1.0, 5.0, NAN], [0.0, 1.0, NAN], 2, [(NAN, NAN)] * 2 + [(100.0, 100.0)]),
        ([1.0, 2.0, 2.0, 1.0], [1.0, 0.5, 0.5, 0.9], 1, [(NAN, NAN), (100.0, 100.0), (0.0, 0.0),
                                                         (0.0, 0.0)]),
        ([1.0, 2.0, 3.0], [1.0, 2.0, 3.0], 0, [(NAN, NAN)] * 3),
        ([1.0, 2.0, 1.0, 1.0], [1.0, 0.0, 1.0, 1.0], -1, [(100.0, 100.0), (100.0, 100.0),
                                                          (200.0, 200.0), (100.0, 100.0)]),
    ],
    ids=[
        "rising highs give up 100",
        "equal values: the oldest counts",
        "extremes n bars back give 25",
        "a na newest value gives 100",
        "length 1: current against previous, equal gives 0",
        "length 0 divides 0 by 0",
        "length -1: no warm-up, 100 or 200",
    ],
)
def test_hand_checked(highs, lows, length, expected):
    assert same_list(aroon(highs, lows, length), expected)


def test_default_length_14_and_the_tuple():
    highs = [float(i % 9) for i in range(40)]
    lows = [float(-(i % 7)) for i in range(40)]
    got = aroon(highs, lows)
    assert same_list(got, aroon(highs, lows, 14))
    assert same_list(got[:14], [(NAN, NAN)] * 14)
    assert all(isinstance(t, tuple) and len(t) == 2 for t in got)
    assert same_list(got, aroon_model(highs, lows, 14))
    # Length 14, the only highest high 7 bars back: 50.
    highs = [1.0] * 7 + [9.0] + [1.0] * 7
    assert aroon(highs, [0.0] * 15)[-1][0] == 50.0


def test_next_gives_the_same_tuples_as_collect():
    highs = [1.0, 4.0, 2.0, 4.0, 3.0, 5.0, 1.0, 2.0]
    lows = [0.0, -1.0, 1.0, -1.0, 0.5, 0.2, 0.0, -2.0]
    ctx = ctx_hl(highs, lows)
    ind = AROON(ctx)
    stepped = []
    while ctx.next() is not None:
        stepped.append(ind.next(3))
    assert same_list(stepped, aroon(highs, lows, 3))


@pytest.mark.parametrize("length", [2**62, 2**63 - 1, -(2**63), -(2**62)])
def test_extreme_lengths_neither_overflow_nor_hang(length):
    # n + 1 and (n + offset) * 100 do not fit in 64 bits for these lengths; the checked
    # arithmetic keeps them exact, and a window no history reaches stays in the warm-up.
    highs = [float(i % 5) for i in range(3000)]
    lows = [float(-(i % 3)) for i in range(3000)]
    got = aroon(highs, lows, length)
    if length > 0:
        assert same_list(got, [(NAN, NAN)] * 3000)
    else:
        # Only the previous and the newest value are compared: offset 0 or -1.
        n = float(length)
        for (up, down), prev_hi, hi, prev_lo, lo in zip(got[1:], highs, highs[1:], lows, lows[1:]):
            assert same(up, (length - (prev_hi > hi)) * 100 / n)
            assert same(down, (length - (prev_lo < lo)) * 100 / n)


@pytest.mark.parametrize("length", [2, 14, 25])
def test_agrees_with_talib_aroon(length):
    # Both take the window of length + 1 bars. They differ by design on ties: TA-Lib gives the
    # newest of equal extremes, this library the oldest; a random walk of floats has no ties,
    # so the two agree on every bar past the warm-up.
    talib = pytest.importorskip("talib")
    high, low, _ = random_hlc(4000, 13, spread=(0.0, 1.0))
    got = aroon(high.tolist(), low.tolist(), length)
    up = np.array([t[0] for t in got])
    down = np.array([t[1] for t in got])
    t_down, t_up = talib.AROON(high, low, timeperiod=length)
    assert np.isnan(up[:length]).all() and np.isnan(down[:length]).all()
    np.testing.assert_allclose(up[length:], t_up[length:], rtol=1e-9, atol=1e-12)
    np.testing.assert_allclose(down[length:], t_down[length:], rtol=1e-9, atol=1e-12)
