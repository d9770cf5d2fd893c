"""The execution context `Ctx`: one bar cursor shared by every holder, its step and skip rules,
thread binding, and the repositioning rules `CtxSkip`."""
import concurrent.futures
import datetime as dt
import sys

import pytest

from conftest import internal_failure, is_internal_failure, run_on_thread
from vurek_core import Ctx, CtxSkip, Ohlcv, OhlcvBar, Sym

UTC = dt.timezone.utc
T0 = dt.datetime(2024, 1, 1, tzinfo=UTC)
HOUR = dt.timedelta(hours=1)
UNSENDABLE = "vurek_core::ctx_py::PyCtx is unsendable, but sent to another thread"
DROPPED = "vurek_core::ctx_py::PyCtx is unsendable, but is being dropped on another thread"


def bar(i):
    """Bar i opens at T0 + i hours; its close is i, so a bar read back names its index."""
    return OhlcvBar(open_time=T0 + i * HOUR, close_time=T0 + (i + 1) * HOUR, open=i, high=i,
                    low=i, close=i, volume=1.0)


def store(n):
    return Ohlcv.from_bars([bar(i) for i in range(n)])


def stepped(ctx, times):
    for _ in range(times):
        ctx.next()
    return ctx


@pytest.fixture
def five():
    """A store of five bars and a Ctx on it."""
    o = store(5)
    return o, Ctx(o)


# Construction


def test_class_documents_its_signature_only():
    assert Ctx.__module__ == "builtins"
    assert Ctx.__text_signature__ == "(ohlcv=None, sym=None)"
    assert Ctx.__doc__ == ""
    with pytest.raises(TypeError, match="^No constructor defined for CtxSkip$"):
        CtxSkip()


def test_new_ctx_steps_through_the_bars_and_resumes_when_bars_are_added():
    o = store(3)
    ctx = Ctx(o)
    assert (ctx.bar_index, ctx.is_initialized, ctx.bar.close) == (0, False, 0.0)
    assert [ctx.next() for _ in range(4)] == [0, 1, 2, None]
    assert (ctx.bar_index, ctx.is_initialized) == (2, True)
    o.push(bar(3))
    assert ctx.next() == 3
    assert ctx.bar.close == 3.0


def test_ctx_without_arguments_has_an_empty_store_and_a_new_sym():
    ctx = Ctx()
    assert len(ctx) == 0
    assert ctx.next() is None and ctx.is_initialized is False
    with pytest.raises(BaseException) as e:
        ctx.bar
    internal_failure(e)
    assert repr(ctx.sym) == "Sym(ticker_id=None, id=None, kind=Unknown)"
    assert len(ctx.ohlcv) == 0 and str(ctx.ohlcv.timeframe) == "?"


@pytest.mark.parametrize(
    "make",
    [lambda o, s: Ctx(o, s), lambda o, s: Ctx(sym=s, ohlcv=o), lambda o, s: Ctx(o, sym=s)],
    ids=["by position", "by keyword in any order", "mixed"],
)
def test_ctx_shares_the_store_and_copies_the_sym(make):
    o, s = store(2), Sym.BTC_USD()
    ctx = make(o, s)
    s.ticker = "changed"
    assert ctx.sym.ticker == "BTCUSD"
    o.push(bar(2))
    assert len(ctx) == 3
    ctx.ohlcv.push(bar(3))
    assert len(o) == 4


@pytest.mark.parametrize(
    "call, message",
    [
        (lambda: Ctx(5), "argument 'ohlcv': 'int' object cannot be converted to 'Ohlcv'"),
        (lambda: Ctx(Sym()), "argument 'ohlcv': 'Sym' object cannot be converted to 'Ohlcv'"),
        (lambda: Ctx(sym=5), "argument 'sym': 'int' object cannot be converted to 'Sym'"),
        (lambda: Ctx(Ohlcv(), Ohlcv()),
         "argument 'sym': 'Ohlcv' object cannot be converted to 'Sym'"),
        (lambda: Ctx(None, None, None), None),
        (lambda: Ctx(symbol=Sym()), None),
        (lambda: Ctx(None, ohlcv=None), None),
    ],
    ids=[
        "an int for ohlcv is refused",
        "a Sym for ohlcv is refused",
        "an int for sym is refused",
        "an Ohlcv for sym is refused",
        "a third positional argument is refused",
        "an unknown keyword is refused",
        "a repeated argument is refused",
    ],
)
def test_constructor_refusals(call, message):
    with pytest.raises(TypeError) as e:
        call()
    if message:
        assert str(e.value) == message


@pytest.mark.parametrize(
    "make",
    [lambda: Ctx(None, None), lambda: Ctx(ohlcv=None, sym=None), lambda: Ctx(sym=None)],
    ids=["None by position", "None by keyword", "only sym given as None"],
)
def test_none_arguments_give_an_empty_store_and_a_new_sym(make):
    ctx = make()
    assert len(ctx) == 0 and str(ctx.ohlcv.timeframe) == "?"
    assert repr(ctx.sym) == "Sym(ticker_id=None, id=None, kind=Unknown)"


def test_sym_read_from_ctx_is_a_copy():
    ctx = Ctx(sym=Sym.ETH_USD())
    s = ctx.sym
    s.min_tick = 99.0
    assert ctx.sym.min_tick == 0.1
    assert ctx.sym is not ctx.sym


# One cursor, many holders


def test_ref_moves_the_same_cursor(five):
    _, ctx = five
    r = ctx.ref()
    assert r is not ctx
    assert r.next() == 0 and ctx.next() == 1
    assert (r.bar_index, r.bar.close) == (1, 1.0)
    ctx.reset()
    assert (r.bar_index, r.is_initialized) == (0, False)
    r.skip(CtxSkip.bar_index(3))
    assert ctx.bar_index == 3


def test_copy_has_its_own_cursor_at_the_same_place_over_the_same_bars(five):
    o, ctx = five
    stepped(ctx, 2)
    c = ctx.copy()
    assert (c.bar_index, c.is_initialized) == (1, True)
    assert c.next() == 2 and ctx.bar_index == 1
    c.ohlcv.push(bar(5))
    assert len(ctx) == len(o) == 6
    assert c.sym is not ctx.sym


def test_copy_of_a_skipped_new_cursor_stays_new(five):
    _, ctx = five
    ctx.skip(CtxSkip.bar_index(3))
    c = ctx.copy()
    assert (c.bar_index, c.is_initialized) == (3, False)
    assert c.next() == 0


def test_iteration_walks_the_remaining_bars_once_until_reset(five):
    _, ctx = five
    assert iter(ctx) is ctx
    assert list(ctx) == [0, 1, 2, 3, 4]
    assert list(ctx) == []
    ctx.reset()
    assert list(ctx) == [0, 1, 2, 3, 4]


def test_iteration_next_and_ref_all_step_one_cursor(five):
    _, ctx = five
    r = ctx.ref()
    seen = []
    for i in ctx:
        seen.append(i)
        r.next()  # a second holder steps the same cursor between iterations
    assert seen == [0, 2, 4]
    assert r.bar_index == 4


def test_end_of_iteration_raises_stopiteration_but_next_returns_none(five):
    _, ctx = five
    stepped(ctx, 5)
    with pytest.raises(StopIteration) as e:
        next(ctx)
    assert e.value.args == ("No more items",)
    assert ctx.next() is None
    assert (ctx.bar_index, ctx.is_initialized) == (4, True)


def test_reset_returns_the_cursor_to_its_new_state(five):
    _, ctx = five
    stepped(ctx, 3)
    assert ctx.reset() is None
    assert (ctx.bar_index, ctx.is_initialized) == (0, False)
    assert ctx.next() == 0


def test_bars_removed_under_the_cursor(five):
    o, ctx = five
    stepped(ctx, 3)
    o.clear()
    with pytest.raises(BaseException) as e:
        ctx.bar
    internal_failure(e)
    assert ctx.next() is None and ctx.bar_index == 2
    for i in range(4):
        o.push(bar(i))
    assert ctx.next() == 3


# Skip rules


@pytest.mark.parametrize(
    "rule, index, following",
    [
        (CtxSkip.end(), 4, None),
        (CtxSkip.bar_index(100), 4, None),
        (CtxSkip.bar_index(0), 0, 1),
        (CtxSkip.bars(2), 3, 4),
        (CtxSkip.bars(0), 1, 2),
        (CtxSkip.bars(2**64 - 1), 4, None),
        (CtxSkip.open_time_eq(T0 + 3 * HOUR), 3, 4),
        (CtxSkip.open_time_eq(T0 + 2.5 * HOUR), 4, None),
        (CtxSkip.open_time_geq(T0 + 2.5 * HOUR), 3, 4),
        (CtxSkip.open_time_geq(T0 - HOUR), 0, 1),
        (CtxSkip.open_time_geq(T0 + 9 * HOUR), 4, None),
    ],
    ids=[
        "end goes to the last bar",
        "an index past the end stops at the last bar",
        "an index before the cursor moves it back",
        "bars moves forward from the cursor",
        "zero bars stays",
        "a sum past the unsigned range stops at the last bar",
        "an equal open time finds its bar",
        "an open time no bar has goes to the last bar",
        "a not-earlier open time finds the next bar",
        "a not-earlier open time before all bars finds bar 0",
        "a not-earlier open time after all bars goes to the last bar",
    ],
)
def test_skip_from_a_stepped_cursor(five, rule, index, following):
    _, ctx = five
    stepped(ctx, 2)
    assert ctx.skip(rule) is None
    assert (ctx.bar_index, ctx.is_initialized) == (index, True)
    assert ctx.bar.close == float(index)
    assert ctx.next() == following


def test_skip_on_a_new_cursor_sets_the_index_but_the_next_step_goes_to_bar_0(five):
    _, ctx = five
    ctx.skip(skip=CtxSkip.bar_index(3))
    assert (ctx.bar_index, ctx.is_initialized, ctx.bar.close) == (3, False, 3.0)
    assert ctx.next() == 0


def test_skip_pulls_a_cursor_back_when_bars_were_removed_under_it(five):
    o, ctx = five
    stepped(ctx, 5)
    o.pop()
    o.pop()
    ctx.skip(CtxSkip.bars(0))
    assert ctx.bar_index == 2


def test_open_time_search_takes_the_first_bar_in_stored_order():
    times = [12, None, 9, 10, 10]
    o = Ohlcv.from_bars([OhlcvBar(open_time=None if h is None else T0 + h * HOUR, close=i)
                         for i, h in enumerate(times)])
    ctx = Ctx(o)
    ctx.skip(CtxSkip.open_time_geq(T0 + 9.5 * HOUR))
    assert ctx.bar_index == 0  # not 3, the closer one
    ctx.skip(CtxSkip.open_time_eq(T0 + 10 * HOUR))
    assert ctx.bar_index == 3


@pytest.mark.parametrize(
    "rule",
    [CtxSkip.end(), CtxSkip.bars(1), CtxSkip.bar_index(0), CtxSkip.open_time_eq(T0),
     CtxSkip.open_time_geq(T0)],
    ids=["end", "bars", "bar_index", "open_time_eq", "open_time_geq"],
)
def test_skip_on_a_store_without_bars_leaves_the_cursor_alone(rule):
    o = store(3)
    ctx = stepped(Ctx(o), 3)
    o.clear()
    ctx.skip(rule)
    assert (ctx.bar_index, ctx.is_initialized) == (2, True)
    empty = Ctx()
    empty.skip(rule)
    assert (empty.bar_index, empty.is_initialized) == (0, False)
    for i in range(4):
        o.push(bar(i))
        empty.ohlcv.push(bar(i))
    assert ctx.next() == 3
    assert empty.next() == 0


@pytest.mark.parametrize(
    "call, error, message",
    [
        (lambda ctx: ctx.skip(5), TypeError,
         "argument 'skip': 'int' object cannot be converted to 'CtxSkip'"),
        (lambda ctx: ctx.skip(None), TypeError,
         "argument 'skip': 'NoneType' object cannot be converted to 'CtxSkip'"),
        (lambda ctx: ctx.skip(), TypeError, None),
        (lambda ctx: ctx.skip(CtxSkip.end(), CtxSkip.end()), TypeError, None),
    ],
    ids=["an int is refused", "None is refused", "a missing rule is refused",
         "a second rule is refused"],
)
def test_skip_refusals_leave_the_cursor(five, call, error, message):
    _, ctx = five
    stepped(ctx, 2)
    with pytest.raises(error) as e:
        call(ctx)
    if message:
        assert str(e.value) == message
    assert (ctx.bar_index, ctx.is_initialized) == (1, True)


@pytest.mark.parametrize(
    "call, error, message",
    [
        (lambda: CtxSkip.bars(-1), OverflowError, None),
        (lambda: CtxSkip.bar_index(2**64), OverflowError, None),
        (lambda: CtxSkip.bars(1.0), TypeError, "^argument 'bars': "),
        (lambda: CtxSkip.bar_index("1"), TypeError, "^argument 'bar_index': "),
        (lambda: CtxSkip.open_time_eq(dt.datetime(2024, 1, 1)), TypeError,
         "^argument 'open_time': expected a datetime with non-None tzinfo$"),
        (lambda: CtxSkip.open_time_geq(dt.datetime(2024, 1, 1,
                                                   tzinfo=dt.timezone(dt.timedelta(hours=1)))),
         ValueError, "^expected datetime.timezone.utc$"),
        (lambda: CtxSkip.open_time_geq(dt.date(2024, 1, 1)), TypeError, "^argument 'open_time': "),
        (lambda: CtxSkip.end(1), TypeError, None),
    ],
    ids=[
        "a negative count overflows",
        "an index past 64 bits overflows",
        "a float count is refused",
        "a str index is refused",
        "a naive datetime is refused",
        "another time zone is refused unprefixed",
        "a date is refused",
        "end takes no argument",
    ],
)
def test_ctxskip_constructor_refusals(call, error, message):
    with pytest.raises(error, match=message):
        call()


def test_ctxskip_constructors_take_keywords_and_a_zero_offset_zone():
    ctx = stepped(Ctx(store(5)), 1)
    ctx.skip(CtxSkip.bars(bars=3))
    assert ctx.bar_index == 3
    ctx.skip(CtxSkip.bar_index(bar_index=1))
    assert ctx.bar_index == 1
    zulu = dt.timezone(dt.timedelta(0), "Z")  # equal to, but not the same object as, utc
    assert zulu is not UTC
    ctx.skip(CtxSkip.open_time_eq(open_time=(T0 + 2 * HOUR).replace(tzinfo=zulu)))
    assert ctx.bar_index == 2

    class Stamp(dt.datetime):
        pass

    ctx.skip(CtxSkip.open_time_geq(Stamp(2024, 1, 1, 3, tzinfo=UTC)))
    assert ctx.bar_index == 3


# Wrong classes and threads


@pytest.mark.parametrize(
    "call",
    [
        lambda: Ctx.next(Ohlcv()),
        lambda: Ctx.skip(Sym(), CtxSkip.end()),
        lambda: Ctx.bar_index.__get__(Sym()),
        lambda: Ctx.__len__(Ohlcv()),
        lambda: Ctx.__next__(5),
        lambda: Ctx.__iter__(5),
    ],
    ids=["next", "skip", "a getter", "len", "the iteration step", "iter"],
)
def test_members_refuse_another_class_as_self(call):
    with pytest.raises(TypeError):
        call()


@pytest.mark.parametrize(
    "use",
    [
        lambda c: c.next(),
        lambda c: c.reset(),
        lambda c: c.skip(CtxSkip.end()),
        lambda c: c.copy(),
        lambda c: c.ref(),
        lambda c: c.bar_index,
        lambda c: c.is_initialized,
        lambda c: c.bar,
        lambda c: c.sym,
        lambda c: c.ohlcv,
        lambda c: len(c),
        lambda c: iter(c),
        lambda c: next(c),
    ],
    ids=["next", "reset", "skip", "copy", "ref", "bar_index", "is_initialized", "bar", "sym",
         "ohlcv", "len", "iter", "the iteration step"],
)
def test_use_from_another_thread_is_an_internal_failure(five, use):
    _, ctx = five
    stepped(ctx, 2)
    raised = run_on_thread(lambda: use(ctx))
    assert is_internal_failure(raised)
    assert UNSENDABLE in str(raised)
    assert (ctx.bar_index, ctx.is_initialized) == (1, True)


def test_a_ctx_is_bound_to_the_thread_that_made_it(five):
    o, ctx = five
    made = []
    # One worker thread for every call below, so "the thread that made it" stays the same.
    with concurrent.futures.ThreadPoolExecutor(max_workers=1) as worker:
        worker.submit(lambda: made.append(stepped(Ctx(o), 2).ref())).result()
        with pytest.raises(BaseException) as e:
            made[0].next()
        assert UNSENDABLE in str(internal_failure(e))
        assert worker.submit(made[0].next).result() == 2
        assert ctx.bar_index == 0  # a cursor of its own
        worker.submit(made.clear).result()  # dropped where it was made


def test_drop_on_another_thread_is_reported_and_leaves_the_state_alive(five, monkeypatch):
    o, ctx = five
    reports = []
    monkeypatch.setattr(sys, "unraisablehook", lambda u: reports.append(u.exc_value))
    holder = [ctx.ref(), ctx.copy()]
    stepped(ctx, 2)
    assert run_on_thread(holder.clear) is None
    assert [type(r) for r in reports] == [RuntimeError, RuntimeError]
    assert all(str(r) == DROPPED for r in reports)
    assert ctx.next() == 2 and len(ctx) == 5
    del o
    assert ctx.ohlcv.pop().close == 4.0
