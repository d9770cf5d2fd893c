"""Highest and lowest values and their offsets: Incr_fn_highestbars_a2a267,
Incr_fn_lowestbars_2f68d5, Incr_fn_highest_002aa4 and Incr_fn_lowest_e9bc36 over the extremum
offset kernels, which track the window's extreme instead of scanning the window every step."""
import math
import random

import numpy as np
import pytest

import _lib
from indicator_bars import NAN, assert_close_past, collect_over, ctx_over, random_walk, same_list
from indicator_models import scan_offset

HIGHESTBARS = _lib.Incr_fn_highestbars_a2a267
LOWESTBARS = _lib.Incr_fn_lowestbars_2f68d5
HIGHEST = _lib.Incr_fn_highest_002aa4
LOWEST = _lib.Incr_fn_lowest_e9bc36

# (offset class, value class, True for the highest)
PAIRS = [(HIGHESTBARS, HIGHEST, True), (LOWESTBARS, LOWEST, False)]


def model(values, lengths, highest):
    """Offsets (None in the warm-up) and values of the plain scan, step by step."""
    history, offsets, picked = [], [], []
    for x, n in zip(values, lengths):
        history.append(x)
        if len(history) < n:
            offsets.append(None)
            picked.append(NAN)
        else:
            off = scan_offset(history, n, highest)
            offsets.append(off)
            picked.append(history[-1 + off])
    return offsets, picked


def collect(cls, values, length=None):
    return collect_over(cls, values, length)


def stepped(cls, values, lengths):
    """One `next` call per value, each with its own length (all on the same bar)."""
    ctx, _ = ctx_over([1.0])
    ind = cls(ctx)
    return [ind.next(x, n) for x, n in zip(values, lengths)]


@pytest.fixture
def tied_values():
    """Few distinct values, so ties are everywhere, and about one na in six."""
    rng = random.Random(7)
    return [NAN if rng.random() < 1 / 6 else float(rng.randint(0, 4)) for _ in range(600)]


@pytest.mark.parametrize("offset_cls, value_cls, highest", PAIRS, ids=["highest", "lowest"])
@pytest.mark.parametrize("length", [-3, 0, 1, 2, 3, 5, 14, 40, 700])
def test_fixed_length_equals_the_plain_scan(offset_cls, value_cls, highest, length, tied_values):
    offsets, picked = model(tied_values, [length] * len(tied_values), highest)
    assert collect(offset_cls, tied_values, length) == offsets
    assert same_list(collect(value_cls, tied_values, length), picked)


@pytest.mark.parametrize("offset_cls, value_cls, highest", PAIRS, ids=["highest", "lowest"])
@pytest.mark.parametrize("seed", [1, 2, 3])
def test_lengths_changing_between_calls_equal_the_plain_scan(
    offset_cls, value_cls, highest, seed, tied_values
):
    # The length changes now and then (and sometimes every call), through every kind of
    # length: the tracked extreme must be dropped and found again whenever it changes.
    rng = random.Random(seed)
    lengths, n = [], 5
    for _ in tied_values:
        if rng.random() < 0.15:
            n = rng.choice([-2, 0, 1, 2, 3, 4, 6, 9, 17, 30])
        lengths.append(n)
    offsets, picked = model(tied_values, lengths, highest)
    assert stepped(offset_cls, tied_values, lengths) == offsets
    assert same_list(stepped(value_cls, tied_values, lengths), picked)


@pytest.mark.parametrize("offset_cls, value_cls, highest", PAIRS, ids=["highest", "lowest"])
def test_random_walk_equals_the_plain_scan(offset_cls, value_cls, highest):
    # On a walk the extreme leaves the window often, so the rescans are exercised.
    walk = random_walk(3000, 3).tolist()
    for length in (14, 200):
        offsets, picked = model(walk, [length] * len(walk), highest)
        assert collect(offset_cls, walk, length) == offsets
        assert same_list(collect(value_cls, walk, length), picked)


@pytest.mark.parametrize(
    "cls, values, length, expected",
    [
        (HIGHESTBARS, [1.0, 7.0, 3.0, 7.0], 4, [None, None, None, -2]),
        (HIGHEST, [1.0, 7.0, 3.0, 7.0], 4, [NAN, NAN, NAN, 7.0]),
        (LOWESTBARS, [4.0, 2.0, 9.0, 2.0], 4, [None, None, None, -2]),
        (LOWEST, [4.0, 2.0, 9.0, 2.0], 4, [NAN, NAN, NAN, 2.0]),
        (HIGHESTBARS, [5.0, NAN, 3.0], 3, [None, None, -2]),
        (HIGHEST, [5.0, NAN, 3.0], 3, [NAN, NAN, 5.0]),
        (LOWESTBARS, [5.0, NAN, 3.0], 3, [None, None, 0]),
        (LOWEST, [5.0, NAN, 3.0], 3, [NAN, NAN, 3.0]),
        (HIGHESTBARS, [9.0, 1.0, NAN], 3, [None, None, 0]),
        (HIGHEST, [9.0, 1.0, NAN], 3, [NAN, NAN, NAN]),
        (HIGHESTBARS, [3.0, 1.0, NAN, 2.0], 1, [0, 0, 0, 0]),
        (LOWEST, [3.0, 1.0, NAN, 2.0], 1, [3.0, 1.0, NAN, 2.0]),
        (HIGHESTBARS, [3.0, 5.0, 2.0, 2.0, NAN, 4.0], 0, [0, 0, -1, 0, 0, 0]),
        (HIGHEST, [3.0, 5.0, 2.0, 2.0, NAN, 4.0], -5, [3.0, 5.0, 5.0, 2.0, NAN, 4.0]),
        (LOWESTBARS, [3.0, 5.0, 2.0, 2.0, NAN, 4.0], -5, [0, -1, 0, 0, 0, 0]),
        (LOWEST, [3.0, 5.0, 2.0, 2.0, NAN, 4.0], 0, [3.0, 3.0, 2.0, 2.0, NAN, 4.0]),
        (HIGHESTBARS, [1.0, 2.0, 3.0], 2**62, [None, None, None]),
        (LOWEST, [1.0, 2.0, 3.0], 2**62, [NAN, NAN, NAN]),
    ],
    ids=[
        "equal highs: the oldest wins",
        "equal highs: the value",
        "equal lows: the oldest wins",
        "equal lows: the value",
        "an older na is skipped (highestbars)",
        "an older na is skipped (highest)",
        "an older na is skipped (lowestbars)",
        "an older na is skipped (lowest)",
        "a na newest value gives offset 0",
        "a na newest value gives na",
        "length 1 gives 0 without looking",
        "length 1 gives the current value",
        "length 0 compares the previous value only",
        "a negative length gives the value at that offset",
        "a negative length, lowest",
        "length 0, lowest value",
        "a huge length stays in the warm-up",
        "a huge length stays na",
    ],
)
def test_hand_checked(cls, values, length, expected):
    assert same_list(collect(cls, values, length), expected)


@pytest.mark.parametrize("cls", [HIGHESTBARS, LOWESTBARS, HIGHEST, LOWEST])
def test_default_length_14_and_a_warm_up_that_counts_na(cls):
    values = [NAN] * 13 + [4.0, 6.0]
    got = collect(cls, values)
    assert same_list(got, collect(cls, values, 14))
    warm = None if cls in (HIGHESTBARS, LOWESTBARS) else NAN
    assert same_list(got[:13], [warm] * 13)
    # Step 14: the older values are all na, so offset 0 and the number itself.
    assert same_list(got[13:14], [0] if warm is None else [4.0])


def test_huge_length_is_bounded_in_steps():
    # A length no history reaches: the warm-up test ends every step at once.
    ctx, _ = ctx_over([1.0] * 20000)
    out = HIGHEST(ctx).collect(list(range(20000)), 2**62)
    assert all(math.isnan(v) for v in out)


@pytest.mark.parametrize(
    "cls, talib_name", [(HIGHEST, "MAX"), (LOWEST, "MIN")], ids=["MAX", "MIN"]
)
@pytest.mark.parametrize("length", [2, 14, 50])
def test_agrees_with_talib(cls, talib_name, length):
    talib = pytest.importorskip("talib")
    walk = random_walk(4000, 11)
    ours = np.array(collect(cls, walk.tolist(), length))
    theirs = getattr(talib, talib_name)(walk, timeperiod=length)
    # Both are na for the first length - 1 bars and take the extreme of the newest `length`.
    assert_close_past(ours, theirs, length - 1, both_na=True)
