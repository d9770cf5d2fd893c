import datetime as dt
import math
import types

import pytest

from conftest import ReportsLength, internal_failure
from vurek_core import Ctx, Ohlcv, OhlcvBar, Timeframe

UTC = dt.timezone.utc
T0 = dt.datetime(2024, 1, 1, tzinfo=UTC)


def bar(i):
    return OhlcvBar(T0 + dt.timedelta(hours=i), T0 + dt.timedelta(hours=i + 1), i, i + 0.5, i - 0.5, i + 0.25, 10 * i)


@pytest.fixture
def five():
    return Ohlcv.from_bars([bar(i) for i in range(5)])


def test_new_store_is_empty_with_an_unknown_timeframe():
    o = Ohlcv()
    assert len(o) == 0 and str(o.timeframe) == "?"
    for column in ["open_time", "close_time", "open", "high", "low", "close", "volume", "bars"]:
        assert getattr(o, column) == []
    with pytest.raises(TypeError):
        Ohlcv(1)


SIGNATURES = {
    "from_bars": "(bars)", "slice": "($self, slice)", "head": "($self, count)", "tail": "($self, count)",
    "copy": "($self)", "extend": "($self, other)", "resample": "($self, timeframe, align_utc)",
    "sort": "($self, ascending)", "reverse": "($self)", "clear": "($self)", "pop": "($self)", "shift": "($self)",
    "push": "($self, bar)", "push_many": "($self, bars)", "from_pandas": "(df, timeframe=None)",
    "to_pandas": "($self)", "sanity_check": "($self)", "ref": "($self)",
}


def test_documentation_is_the_text_signatures():
    assert Ohlcv.__text_signature__ == "()"
    for name, sig in SIGNATURES.items():
        method = getattr(Ohlcv, name)
        assert (name, method.__text_signature__, method.__doc__) == (name, sig, None)
    assert Ohlcv.timeframe.__doc__ is None and Ohlcv.bars.__doc__ is None


def test_columns_and_bars_follow_the_stored_order(five):
    assert five.open == [0.0, 1.0, 2.0, 3.0, 4.0]
    assert five.volume == [0.0, 10.0, 20.0, 30.0, 40.0]
    assert five.open_time == [T0 + dt.timedelta(hours=i) for i in range(5)]
    assert [b.close for b in five.bars] == [i + 0.25 for i in range(5)]


def test_bars_read_out_are_copies(five):
    five.bars[0].open = 99.0
    five[0].open = 99.0
    assert five[0].open == 0.0


def test_from_bars_and_push_keep_copies():
    b = bar(1)
    o = Ohlcv.from_bars([b])
    o.push(b)
    b.open = 42.0
    assert o.open == [1.0, 1.0]


@pytest.mark.parametrize(
    "index, expected",
    [(-1, 4.0), (-5, 0.0), (0, 0.0), (4, 4.0), (-6, None), (5, None), (-(2**31), None), (2**31 - 1, None)],
    ids=["minus one is the last bar", "minus the length is the first", "zero is the first", "four is the last",
         "below minus the length is none", "the length is none", "most negative int32 is none",
         "largest int32 is none"],
)
def test_subscript_counts_negative_indices_from_the_end(five, index, expected):
    item = five[index]
    assert (item.open if item is not None else None) == expected


@pytest.mark.parametrize(
    "index, error",
    [(2**31, OverflowError), (-(2**31) - 1, OverflowError), ("a", TypeError), (slice(0, 2), TypeError), (1.0, TypeError)],
    ids=["2**31 overflows", "below int32 overflows", "a str is refused", "a slice is refused", "a float is refused"],
)
def test_subscript_refusals(five, index, error):
    with pytest.raises(error):
        five[index]


def test_subscript_on_empty_store_gives_none():
    assert Ohlcv()[-1] is None and Ohlcv()[0] is None


def test_store_is_not_iterable_rather_than_endless(five):
    # There is no iteration protocol: `bars` gives the list; a fallback over __getitem__ would never end.
    with pytest.raises(TypeError):
        iter(five)


@pytest.mark.parametrize(
    "method, count, expected",
    [("head", 0, []), ("head", 2, [0.0, 1.0]), ("head", 5, [0.0, 1.0, 2.0, 3.0, 4.0]),
     ("tail", 0, []), ("tail", 2, [3.0, 4.0]), ("tail", 10, [0.0, 1.0, 2.0, 3.0, 4.0])],
    ids=["head 0 is empty", "head 2", "head of all", "tail 0 is empty", "tail 2", "tail beyond the length gives all"],
)
def test_head_and_tail_copy_with_the_timeframe(five, method, count, expected):
    five.timeframe = Timeframe.Days(1)
    part = getattr(five, method)(count)
    assert part.open == expected and str(part.timeframe) == "1D"
    part.push(bar(9))
    assert len(five) == 5


def test_head_beyond_the_length_fails_and_refusals(five):
    with pytest.raises(BaseException) as e:
        five.head(6)
    assert "range end 6 lies beyond the bar count 5" in str(internal_failure(e))
    with pytest.raises(OverflowError):
        five.tail(-1)
    with pytest.raises(TypeError, match="argument 'count'"):
        five.head("2")


@pytest.mark.parametrize(
    "sl, expected",
    [(slice(1, 4), [1.0, 2.0, 3.0]), (slice(0, 5, 2), [0.0, 2.0, 4.0]), (slice(1, None, 3), [1.0, 4.0]),
     (slice(None, None, 10**30), [0.0]), (slice(-2, None), [3.0, 4.0]), (slice(10, 20), []),
     (slice(-100, 2), [0.0, 1.0]), (slice(2, 2), [])],
    ids=["contiguous run", "step two takes every other bar", "step three from one", "huge step takes the first",
         "negative start counts from the end", "past the end is empty", "start clamped", "empty run"],
)
def test_slice_resolves_like_a_python_slice(five, sl, expected):
    five.timeframe = Timeframe.Minutes(5)
    part = five.slice(sl)
    assert part.open == expected == [float(x) for x in list(range(5))[sl]]
    assert str(part.timeframe) == "5m"


@pytest.mark.parametrize(
    "sl, text",
    [(slice(None, None, -1), "Negative step is not supported"), (slice(0, 5, 0), "slice step cannot be zero"),
     (slice(3, 1), "range start 3 lies beyond its end 1"), (slice("a", None), "slice indices must be integers")],
    ids=["negative step", "zero step", "start beyond stop", "bound that is no integer"],
)
def test_slice_failures_are_internal_failures(five, sl, text):
    with pytest.raises(BaseException) as e:
        five.slice(sl)
    assert text in str(internal_failure(e))


def test_slice_wants_a_slice_object(five):
    with pytest.raises(TypeError, match="argument 'slice'"):
        five.slice(1)


def test_slice_bounds_run_python_code_without_holding_the_store(five):
    other = five.ref()

    class Index:
        def __index__(self):
            other.pop()  # another object on the same store may change it meanwhile
            return 1

    assert five.slice(slice(Index(), None)).open == [1.0, 2.0, 3.0]


def test_copy_and_ref_share_the_store(five):
    for make in (five.copy, five.ref):
        other = make()
        other.push(bar(7))
        assert len(five) == len(other)
    five.clear()
    assert len(other) == 0


def test_extend_appends_another_store_and_leaves_it_alone(five):
    other = Ohlcv.from_bars([bar(7), bar(8)])
    five.extend(other)
    assert five.open[-3:] == [4.0, 7.0, 8.0] and other.open == [7.0, 8.0]


def test_extend_with_itself_is_refused_and_changes_nothing(five):
    with pytest.raises(RuntimeError, match="^Already mutably borrowed$"):
        five.extend(five)
    assert len(five) == 5


@pytest.mark.parametrize(
    "handle", [lambda o: o.ref(), lambda o: o.copy(), lambda o: Ctx(o).ohlcv],
    ids=["ref", "copy", "ctx ohlcv"],
)
def test_extend_with_a_handle_on_the_same_store_appends_the_bars_as_they_were(five, handle):
    five.extend(handle(five))
    assert five.open == [0.0, 1.0, 2.0, 3.0, 4.0] * 2


def test_extend_refuses_other_classes(five):
    with pytest.raises(TypeError, match="^argument 'other': 'list' object cannot be converted to 'Ohlcv'$"):
        five.extend([bar(1)])


@pytest.mark.parametrize(
    "call, name",
    [(lambda o: o.push(5), "bar"), (lambda o: o.push(None), "bar"), (lambda o: o.push_many([bar(1), 3]), "bars"),
     (lambda o: o.push_many("abc"), "bars"), (lambda o: o.push_many(b for b in [bar(1)]), "bars"),
     (lambda o: Ohlcv.from_bars([bar(1), None]), "bars")],
    ids=["push wants a bar", "push refuses None", "push_many converts every element before appending",
         "push_many refuses a str", "push_many refuses an iterator that is no sequence",
         "from_bars converts every element"],
)
def test_push_refusals_change_nothing(five, call, name):
    with pytest.raises(TypeError, match=f"^argument '{name}': "):
        call(five)
    assert five.open == [0.0, 1.0, 2.0, 3.0, 4.0]


def test_push_many_appends_in_order_from_any_sequence(five):
    five.push_many((bar(8), bar(9)))
    assert five.open[-2:] == [8.0, 9.0]


def test_a_sequence_that_reenters_the_store_is_refused(five):
    class Bars:
        def __len__(self):
            return 1

        def __getitem__(self, i):
            if i > 0:
                raise IndexError
            five.push(bar(1))
            return bar(2)

    with pytest.raises(RuntimeError, match="Already borrowed"):
        five.push_many(Bars())
    assert len(five) == 5


def test_pop_and_shift_take_bars_off_either_end():
    o = Ohlcv.from_bars([bar(1), bar(2)])
    assert o.pop().open == 2.0 and o.shift().open == 1.0
    assert o.pop() is None and o.shift() is None and len(o) == 0


def test_reverse_and_clear(five):
    five.timeframe = Timeframe.Hours(1)
    five.reverse()
    assert five.open == [4.0, 3.0, 2.0, 1.0, 0.0]
    five.clear()
    assert len(five) == 0 and str(five.timeframe) == "1h"


def test_timeframe_setter_copies_and_refuses(five):
    tf = Timeframe.Days(1)
    five.timeframe = tf
    assert five.timeframe is not tf and repr(five.timeframe) == "Days(1)"
    with pytest.raises(TypeError, match="argument 'timeframe'"):
        five.timeframe = "1D"
    with pytest.raises(AttributeError, match="can't delete attribute"):
        del five.timeframe
    assert repr(five.timeframe) == "Days(1)"


def test_columns_are_read_only(five):
    with pytest.raises(AttributeError):
        five.open = [1.0]


def test_missing_values_read_as_nan_and_none():
    o = Ohlcv.from_bars([OhlcvBar()])
    assert o.open_time == [None] and math.isnan(o.close[0])


@pytest.mark.parametrize(
    "length, error",
    [(KeyError("no length"), KeyError), (-1, ValueError)],
    ids=["a length that raises", "a negative length"],
)
@pytest.mark.parametrize(
    "read, element",
    [(lambda s: Ohlcv.from_bars(s), bar(1)), (lambda s: Ohlcv().push_many(s), bar(1)),
     (lambda s: Ohlcv.from_pandas(types.SimpleNamespace(open=s)), 1.0)],
    ids=["from_bars", "push_many", "a from_pandas column"],
)
def test_a_sequence_whose_length_fails_raises_its_error(read, element, length, error):
    with pytest.raises(error):
        read(ReportsLength(length, element))
