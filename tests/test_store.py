"""The shared bar store as its other holders (Ctx, copies) see it."""
import datetime as dt
import gc
import threading

import pytest

from vurek_core import Ctx, CtxSkip, Ohlcv, OhlcvBar, Timeframe

UTC = dt.timezone.utc


def at(hour, minute=0):
    return dt.datetime(2024, 1, 1, hour, minute, tzinfo=UTC)


def bar(open_time, value=0.0):
    return OhlcvBar(open_time=open_time, open=value)


@pytest.fixture
def searched():
    # Unsorted open times, one absent: the searches walk the stored order and take the first match.
    times = [at(12), None, at(9), at(10), at(10), at(8)]
    return Ctx(Ohlcv.from_bars([bar(t, i) for i, t in enumerate(times)]))


@pytest.mark.parametrize(
    "rule, index",
    [(CtxSkip.open_time_geq(at(9, 30)), 0), (CtxSkip.open_time_eq(at(10)), 3), (CtxSkip.open_time_eq(at(9)), 2),
     (CtxSkip.open_time_eq(at(9, 30)), 5), (CtxSkip.open_time_geq(at(12, 30)), 5)],
    ids=["not-earlier takes the first in stored order, not the closest", "equal takes the first of two",
         "equal finds an exact time", "no equal match falls back to the last bar",
         "no later bar falls back to the last bar"],
)
def test_open_time_searches_walk_the_stored_order(searched, rule, index):
    searched.skip(rule)
    assert searched.bar_index == index


def test_a_ctx_sees_bars_changed_through_any_handle():
    o = Ohlcv.from_bars([bar(at(1), 1.0)])
    ctx = Ctx(o)
    assert ctx.next() == 0 and ctx.next() is None
    o.ref().push(bar(at(2), 2.0))
    assert ctx.next() == 1 and ctx.bar.open == 2.0
    o.reverse()
    assert ctx.bar.open == 1.0
    ctx.ohlcv.clear()
    assert len(o) == 0 and len(ctx) == 0


def test_a_ctx_copy_reads_the_same_store():
    o = Ohlcv.from_bars([bar(at(1), 1.0)])
    copy = Ctx(o).copy()
    o.push(bar(at(2), 2.0))
    assert [copy.next(), copy.next()] == [0, 1] and copy.bar.open == 2.0


def test_the_store_outlives_the_object_that_made_it():
    ctx = Ctx(Ohlcv.from_bars([bar(at(1), 1.0), bar(at(2), 2.0)]))
    gc.collect()
    assert ctx.ohlcv.open == [1.0, 2.0]


def test_independent_results_share_nothing():
    o = Ohlcv.from_bars([bar(at(h), h) for h in range(4)])
    parts = [o.head(2), o.tail(2), o.slice(slice(0, 4)), o.resample(Timeframe.Ticks(1), False)]
    o.clear()
    assert [len(p) for p in parts] == [2, 2, 4, 4]


@pytest.mark.parametrize(
    "call",
    [lambda o: o.head(5), lambda o: o.slice(slice(None, None, -1)), lambda o: o.slice(slice(2, 1)),
     lambda o: o.resample(Timeframe.Unknown(), False), lambda o: o.resample(Timeframe.Days(0), True),
     lambda o: o.resample(Timeframe.Hours(1), False), lambda o: o.extend(o), lambda o: o.sort(1),
     lambda o: o.push_many([OhlcvBar(), 1])],
    ids=["head beyond the length", "a negative slice step", "a slice start beyond its stop",
         "unknown resampled by duration", "a calendar count of zero", "a bar without an open time",
         "extending with itself", "sorting with a non-bool", "pushing a list with a non-bar"],
)
def test_failures_leave_the_store_unchanged_and_its_lock_free(call):
    o = Ohlcv.from_bars([bar(at(2), 2.0), bar(None, 1.0)])
    before = [str(b) for b in o.bars]
    with pytest.raises(BaseException):
        call(o)
    assert [str(b) for b in o.bars] == before
    o.push(bar(at(3)))  # the write lock is free again
    assert len(o) == 3 and len(o.head(3)) == 3


def test_the_store_is_not_bound_to_the_thread_that_made_it():
    o = Ohlcv.from_bars([bar(at(1), 1.0)])
    seen = []

    def work():
        o.push(bar(at(2), 2.0))
        seen.append((o.open, len(o.resample(Timeframe.Ticks(2), False))))

    thread = threading.Thread(target=work)
    thread.start()
    thread.join()
    assert seen == [([1.0, 2.0], 1)]
    assert len(Ctx(o)) == 2
