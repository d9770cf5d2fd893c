"""Conditions and crosses: barssince, crossover, crossunder and cross."""
import numpy as np
import pytest

import _lib
from indicator_bars import INF, NAN, ctx_over

BARSSINCE = _lib.Incr_fn_barssince_9952fc
CROSSOVER = _lib.Incr_fn_crossover_de5cf3
CROSSUNDER = _lib.Incr_fn_crossunder_26e8d8
CROSS = _lib.Incr_fn_cross_fd1599


def new(cls, bars=8):
    ctx, _ = ctx_over([1.0] * bars)
    return cls(ctx)


# ---- barssince ------------------------------------------------------------------------------


@pytest.mark.parametrize(
    "conditions, expected",
    [
        ([True, False, None, True, False], [0, 1, 2, 0, 1]),
        ([False, None, False, True], [None, None, None, 0]),
        ([True, True, None], [0, 0, 1]),
        ([np.bool_(False), np.bool_(True), np.bool_(False)], [None, 0, 1]),
    ],
    ids=[
        "a na condition counts like false after a true",
        "none until the first true",
        "a true on every step stays 0",
        "numpy booleans are conditions",
    ],
)
def test_barssince_collect(conditions, expected):
    got = new(BARSSINCE, len(conditions)).collect(conditions)
    assert got == expected
    assert all(v is None or type(v) is int for v in got)


def test_barssince_next_omitted_or_none_is_a_na_condition():
    ind = new(BARSSINCE)
    assert [ind.next(), ind.next(None), ind.next(False)] == [None, None, None]
    assert [ind.next(True), ind.next(), ind.next(None), ind.next(np.bool_(False))] == [0, 1, 2, 3]
    assert ind.next(np.bool_(True)) == 0


def test_barssince_collect_past_the_end_of_the_sequence_keeps_counting():
    assert new(BARSSINCE, 6).collect([False, True]) == [None, 0, 1, 2, 3, 4]
    assert new(BARSSINCE, 3).collect() == [None, None, None]
    # A true seen by an earlier next keeps the count going through an omitted condition.
    ind = new(BARSSINCE, 3)
    ind.next(True)
    assert ind.collect() == [1, 2, 3]


@pytest.mark.parametrize(
    "call",
    [
        lambda ind: ind.collect([True, 1]),
        lambda ind: ind.collect([0]),
        lambda ind: ind.collect([1.0]),
        lambda ind: ind.collect(None),
        lambda ind: ind.collect("TF"),
        lambda ind: ind.next(1),
        lambda ind: ind.next(0),
    ],
    ids=["1 in a sequence", "0 in a sequence", "a float in a sequence", "None as the sequence",
         "a str", "1 in next", "0 in next"],
)
def test_barssince_refuses_anything_but_flags(call):
    ind = new(BARSSINCE, 3)
    with pytest.raises(TypeError) as e:
        call(ind)
    assert str(e.value).startswith("argument '_11813_condition': ")
    # Nothing was stepped: the walk is still whole.
    assert ind.collect([True]) == [0, 1, 2]


# ---- crosses --------------------------------------------------------------------------------

CROSSES = [CROSSOVER, CROSSUNDER, CROSS]


@pytest.mark.parametrize(
    "pairs, over, under, either",
    [
        ([(1.0, 2.0), (3.0, 2.0)], [False, True], [False, False], [False, True]),
        ([(3.0, 2.0), (1.0, 2.0)], [False, False], [False, True], [False, True]),
        ([(2.0, 2.0), (3.0, 2.0)], [False, True], [False, False], [False, False]),
        ([(2.0, 2.0), (1.0, 2.0)], [False, False], [False, True], [False, False]),
        ([(3.0, 2.0), (2.0, 2.0), (3.0, 2.0)], [False, False, True], [False, False, False],
         [False, False, False]),
        ([(1.0, 2.0), (3.0, 2.0), (4.0, 1.0)], [False, True, False], [False, False, False],
         [False, True, False]),
        ([(NAN, 2.0), (3.0, 2.0)], [None, False], [None, False], [None, False]),
        ([(1.0, 2.0), (1.0, NAN), (3.0, 2.0)], [False, None, False], [False, None, False],
         [False, None, False]),
        ([(-INF, INF), (INF, -INF)], [False, True], [False, False], [False, True]),
        ([(1.0, 1.0 + 2.0**-52), (1.0 + 2.0**-52, 1.0)], [False, True], [False, False],
         [False, True]),
    ],
    ids=[
        "upward cross",
        "downward cross",
        "up from equal: crossover, not cross",
        "down from equal: crossunder, not cross",
        "touching and leaving upward again",
        "staying above is not a new cross",
        "a na current value is None, a na previous value False",
        "a na in the middle breaks the pair on both sides",
        "infinities compare as numbers",
        "no tolerance: one ulp apart is a side",
    ],
)
def test_cross_values(pairs, over, under, either):
    s1 = [a for a, _ in pairs]
    s2 = [b for _, b in pairs]
    for cls, expected in zip(CROSSES, [over, under, either]):
        assert new(cls, len(pairs)).collect(s1, s2) == expected, cls.__name__


@pytest.mark.parametrize("cls", CROSSES, ids=lambda c: c.__name__)
def test_cross_sources_of_different_lengths_give_none_past_either_end(cls):
    assert new(cls, 4).collect([1.0, 3.0, 1.0], [2.0, 2.0]) == [False, cls is not CROSSUNDER, None,
                                                                 None]
    assert new(cls, 3).collect() == [None, None, None]


@pytest.mark.parametrize("cls", CROSSES, ids=lambda c: c.__name__)
def test_cross_next_compares_with_the_previous_step(cls):
    ind = new(cls, 1)
    assert ind.next(1.0, 2.0) is False
    # The same bar again: the first call is the previous step.
    crossed = ind.next(3.0, 2.0)
    assert crossed is (cls is not CROSSUNDER)
    assert ind.next() is None


def test_cross_keywords_are_each_class_own():
    ind = new(CROSSUNDER, 1)
    assert ind.next(_11821_source1=3.0, _11822_source2=2.0) is False
    assert ind.next(_11822_source2=2.0, _11821_source1=1.0) is True
    with pytest.raises(TypeError):
        ind.next(_11818_source1=1.0)
