"""What every indicator class shares: construction on a Ctx, argument matching and conversion by
parameter kind, the `collect` walk of the shared cursor, exclusive use, thread binding and
destruction. Incr_fn_sma_6783f4 stands for the template; the last tests run over every class."""
import gc
import math
import struct
import sys
import threading
import weakref

import pytest

import _lib
import vurek_core as vc
from conftest import ReportsLength, is_internal_failure, run_in_child, run_on_thread
from indicator_args import args_of, call_args
from indicator_bars import ctx_over, indicator_classes, make_bars, parameters, same, same_list

SMA = _lib.Incr_fn_sma_6783f4
NAN = float("nan")
CLOSES = [10.0, 11.0, 13.0, 12.0, 15.0, 14.0]


# ---- construction ---------------------------------------------------------------------------


@pytest.mark.parametrize(
    "arg, given",
    [(5, "int"), (None, "NoneType"), (vc.Ohlcv(), "Ohlcv")],
    ids=["an int is refused", "None is refused", "a bar store is refused"],
)
def test_constructor_refuses_anything_but_a_ctx(arg, given):
    with pytest.raises(TypeError) as e:
        SMA(arg)
    assert str(e.value) == f"argument 'ctx': '{given}' object cannot be converted to 'Ctx'"


@pytest.mark.parametrize(
    "call, message",
    [
        (lambda c: SMA(), "Incr_fn_sma_6783f4.__new__() missing 1 required positional argument: 'ctx'"),
        (lambda c: SMA(c, 1), "Incr_fn_sma_6783f4.__new__() takes 1 positional argument but 2 were given"),
        (lambda c: SMA(c, ctx=c), "Incr_fn_sma_6783f4.__new__() got multiple values for argument 'ctx'"),
        (lambda c: SMA(context=c), "Incr_fn_sma_6783f4.__new__() got an unexpected keyword argument 'context'"),
    ],
    ids=["missing ctx", "surplus positional", "ctx twice", "unknown keyword"],
)
def test_constructor_argument_matching_errors(call, message):
    ctx, _ = ctx_over(CLOSES)
    with pytest.raises(TypeError) as e:
        call(ctx)
    assert str(e.value) == message


def test_constructor_takes_ctx_by_keyword_and_reads_no_bar():
    empty = vc.Ctx()
    ind = SMA(ctx=empty)  # an empty store is fine: nothing is read yet
    assert ind.collect() == []
    assert empty.bar_index == 0 and not empty.is_initialized


def test_constructor_on_a_ctx_of_another_thread_is_an_internal_failure():
    ctx, _ = ctx_over(CLOSES)
    error = run_on_thread(lambda: SMA(ctx))
    assert is_internal_failure(error)
    assert "vurek_core::ctx_py::PyCtx is unsendable, but sent to another thread" in str(error)


def test_indicator_keeps_the_ctx_record_and_store_alive():
    ctx, store = ctx_over(CLOSES[:3])
    ind = SMA(ctx)
    other = SMA(ctx)
    del ctx
    gc.collect()
    assert ind.collect(CLOSES, 1) == CLOSES[:3]
    store.push(make_bars([99.0])[0])  # the record still reads the shared store
    assert ind.collect([0.0, 0.0, 0.0, 7.0], 1) == [7.0]
    assert other.collect(CLOSES, 1) == []  # and the cursor is still shared


# ---- argument matching and conversion -------------------------------------------------------


@pytest.mark.parametrize("method", ["next", "collect"])
@pytest.mark.parametrize(
    "args, kwargs, message",
    [
        ((1, 2, 3), {}, "{f}() takes from 0 to 2 positional arguments but 3 were given"),
        ((1,), {"_11841_src": 1}, "{f}() got multiple values for argument '_11841_src'"),
        ((), {"length": 3}, "{f}() got an unexpected keyword argument 'length'"),
    ],
    ids=["too many positional", "source twice", "keyword without its prefix"],
)
def test_method_argument_matching_errors_name_the_method(method, args, kwargs, message):
    ctx, _ = ctx_over(CLOSES)
    ind = SMA(ctx)
    with pytest.raises(TypeError) as e:
        getattr(ind, method)(*args, **kwargs)
    assert str(e.value) == message.format(f=f"Incr_fn_sma_6783f4.{method}")


@pytest.mark.parametrize(
    "call, error, text",
    [
        (lambda i: i.next(None), TypeError, "argument '_11841_src': must be real number, not NoneType"),
        (lambda i: i.next("1.0"), TypeError, "argument '_11841_src': must be real number, not str"),
        (lambda i: i.next(1.0, 2.5), TypeError, "argument '_11842_length': "),
        (lambda i: i.next(1.0, 2**63), OverflowError, None),
        (lambda i: i.collect("1234"), TypeError, "argument '_11841_src': "),
        (lambda i: i.collect(None), TypeError,
         "argument '_11841_src': 'NoneType' object cannot be converted to 'Sequence'"),
        (lambda i: i.collect(x for x in [1.0]), TypeError,
         "argument '_11841_src': 'generator' object cannot be converted to 'Sequence'"),
        (lambda i: i.collect({1.0: 1}), TypeError,
         "argument '_11841_src': 'dict' object cannot be converted to 'Sequence'"),
        (lambda i: i.collect([1.0, None]), TypeError,
         "argument '_11841_src': must be real number, not NoneType"),
        (lambda i: i.collect([1.0], "3"), TypeError, "argument '_11842_length': "),
        (lambda i: i.collect([1.0], -(2**63) - 1), OverflowError, None),
    ],
    ids=[
        "next refuses None as source",
        "next refuses a str as source",
        "a float length is refused",
        "a length beyond 64 bits overflows unchanged",
        "collect refuses a str source",
        "collect refuses None as source",
        "collect refuses a generator",
        "collect refuses a mapping",
        "collect refuses a None element",
        "collect refuses a str length",
        "collect length below 64 bits overflows unchanged",
    ],
)
def test_conversion_errors_leave_cursor_and_instance_unchanged(call, error, text):
    ctx, _ = ctx_over(CLOSES)
    ind = SMA(ctx)
    with pytest.raises(error) as e:
        call(ind)
    if text is not None:
        assert str(e.value).startswith(text)
    else:
        assert not str(e.value).startswith("argument")
    assert ctx.bar_index == 0 and not ctx.is_initialized
    # No step ran: the instance computes exactly like a fresh one.
    fresh_ctx, _ = ctx_over(CLOSES)
    assert same_list(ind.collect(CLOSES, 2), SMA(fresh_ctx).collect(CLOSES, 2))


class Index:
    def __init__(self, v):
        self.v = v

    def __index__(self):
        return self.v


@pytest.mark.parametrize(
    "source",
    [
        list(CLOSES),
        tuple(CLOSES),
        [int(c) for c in CLOSES],
        range(10, 16),
        pytest.importorskip("numpy").array(CLOSES),
    ],
    ids=["a list", "a tuple", "a list of ints", "a range", "a numpy array"],
)
def test_collect_takes_any_sequence_of_numbers(source):
    ctx, _ = ctx_over(CLOSES)
    assert SMA(ctx).collect(source, 1) == [float(x) for x in source]


@pytest.mark.parametrize(
    "length",
    [None, 14, Index(14)],
    ids=["None gives the default", "the default given", "an object with __index__"],
)
def test_optional_integer_none_equals_omitted(length):
    closes = [float(i) for i in range(20)]
    ctx_a, _ = ctx_over(closes)
    ctx_b, _ = ctx_over(closes)
    assert same_list(SMA(ctx_a).collect(closes, length), SMA(ctx_b).collect(closes))


def test_boolean_length_counts_as_an_integer():
    ctx, _ = ctx_over(CLOSES)
    assert SMA(ctx).collect(CLOSES, True) == CLOSES


def test_next_with_source_omitted_steps_with_na():
    ctx, _ = ctx_over(CLOSES)
    ind = SMA(ctx)
    assert math.isnan(ind.next(_11842_length=1))
    assert ind.next(_11841_src=3.0, _11842_length=1) == 3.0
    assert ind.next(_11842_length=1) == 0.0  # after the warm-up a na counts as 0


# ---- next and collect on the shared cursor --------------------------------------------------


def test_next_before_the_first_cursor_step_reads_bar_zero_and_moves_nothing():
    ctx, _ = ctx_over(CLOSES)
    ind = SMA(ctx)
    assert ind.next(CLOSES[0], 1) == CLOSES[0]
    assert ctx.bar_index == 0 and not ctx.is_initialized
    # collect then steps bar 0 again: bar 0 enters the histories twice.
    assert ind.collect(CLOSES, 2) == [CLOSES[0], (CLOSES[0] + CLOSES[1]) / 2] + [
        (a + b) / 2 for a, b in zip(CLOSES[1:], CLOSES[2:])
    ]


def test_two_next_calls_on_one_bar_are_two_steps():
    ctx, _ = ctx_over(CLOSES)
    ctx.next()
    ind = SMA(ctx)
    assert math.isnan(ind.next(4.0, 2))
    assert ind.next(6.0, 2) == 5.0
    assert ctx.bar_index == 0


def test_collect_walks_to_the_last_bar_then_finds_nothing_until_reset():
    ctx, _ = ctx_over(CLOSES)
    ind = SMA(ctx)
    first = ind.collect(CLOSES, 2)
    assert len(first) == len(CLOSES) and math.isnan(first[0])
    assert ctx.bar_index == len(CLOSES) - 1 and ctx.is_initialized
    assert ind.collect(CLOSES, 2) == []
    assert ctx.bar_index == len(CLOSES) - 1
    ctx.reset()
    third = ind.collect(CLOSES, 2)
    # The histories continue: bar 0 now pairs with the last close of the first walk.
    assert third[0] == (CLOSES[-1] + CLOSES[0]) / 2
    assert third[1:] == first[1:]


def test_collect_starts_after_the_cursor_and_reads_sources_by_absolute_bar_index():
    ctx, _ = ctx_over(CLOSES)
    ctx.next()
    ctx.next()
    assert SMA(ctx).collect(CLOSES, 1) == CLOSES[2:]


def test_collect_on_a_skipped_but_unstepped_cursor_starts_at_bar_zero():
    ctx, _ = ctx_over(CLOSES)
    ctx.skip(vc.CtxSkip.bar_index(4))
    assert SMA(ctx).collect(CLOSES, 1) == CLOSES


@pytest.mark.parametrize(
    "source, expected",
    [
        (CLOSES[:2], CLOSES[:2] + [0.0] * 4),  # na after the warm-up counts as 0
        (None, [NAN] * 6),  # never warms up
        (CLOSES + [1.0, 2.0], CLOSES),
    ],
    ids=["a shorter source is na past its end", "an omitted source is na", "a longer source is cut"],
)
def test_source_length_against_the_bars(source, expected):
    ctx, _ = ctx_over(CLOSES)
    ind = SMA(ctx)
    got = ind.collect(source, 1) if source is not None else ind.collect(_11842_length=1)
    assert same_list(got, expected)


def test_collect_resumes_when_bars_are_pushed():
    ctx, store = ctx_over(CLOSES[:3])
    ind = SMA(ctx)
    assert ind.collect(CLOSES, 1) == CLOSES[:3]
    store.push(make_bars([0.0])[0])
    assert ind.collect(CLOSES, 1) == [CLOSES[3]]


def test_empty_store_next_fails_and_leaves_the_instance_as_it_was():
    ctx = vc.Ctx(vc.Ohlcv())
    ind = SMA(ctx)
    assert ind.collect([1.0]) == []
    with pytest.raises(BaseException) as e:
        ind.next(5.0, 2)
    assert is_internal_failure(e.value)
    # Still usable, and the failed step left no trace in the source history.
    ctx.ohlcv.push(make_bars([1.0])[0])
    assert math.isnan(ind.next(1.0, 2))
    assert ind.next(3.0, 2) == 2.0


def test_bars_removed_under_the_cursor_fail_next_and_end_collect():
    ctx, store = ctx_over(CLOSES)
    for _ in range(3):
        ctx.next()
    store.clear()
    ind = SMA(ctx)
    with pytest.raises(BaseException) as e:
        ind.next(1.0)
    assert is_internal_failure(e.value)
    assert ind.collect(CLOSES) == []
    assert ctx.bar_index == 2


def test_holders_of_one_record_share_the_cursor_and_copies_do_not():
    ctx, _ = ctx_over(CLOSES)
    copy = ctx.copy()
    a, b, c = SMA(ctx), SMA(ctx.ref()), SMA(copy)
    assert len(a.collect(CLOSES, 1)) == len(CLOSES)
    assert b.collect(CLOSES, 1) == []
    assert list(ctx) == []
    assert ctx.next() is None
    assert c.collect(CLOSES, 1) == CLOSES
    assert copy.bar_index == len(CLOSES) - 1


def test_a_conversion_that_walks_another_indicator_first_leaves_nothing_to_walk():
    ctx, _ = ctx_over(CLOSES)
    outer, inner = SMA(ctx), SMA(ctx)
    walked = []

    class Length:
        def __index__(self):
            walked.extend(inner.collect(CLOSES, 1))
            return 1

    assert outer.collect(CLOSES, Length()) == []
    assert walked == CLOSES


# ---- exclusive use, thread binding, destruction ---------------------------------------------


def test_a_conversion_that_calls_back_into_the_same_instance_is_refused():
    ctx, _ = ctx_over(CLOSES)
    ind = SMA(ctx)

    class Reentrant:
        def __float__(self):
            ind.next(1.0)
            return 1.0

    with pytest.raises(RuntimeError, match="^Already borrowed$"):
        ind.next(Reentrant())
    with pytest.raises(RuntimeError, match="^Already borrowed$"):
        ind.collect([Reentrant()])
    assert ind.collect(CLOSES, 1) == CLOSES  # released on the error path


def test_use_from_another_thread_is_an_internal_failure():
    ctx, _ = ctx_over(CLOSES)
    ind = SMA(ctx)
    for call in (lambda: ind.next(1.0), lambda: ind.collect(CLOSES)):
        error = run_on_thread(call)
        assert is_internal_failure(error)
        assert "brov_builder_workspace::Incr_fn_sma_6783f4 is unsendable, but sent to another thread" in str(
            error
        )
    assert ind.collect(CLOSES, 1) == CLOSES


def test_drop_on_another_thread_reports_unraisable_and_keeps_the_record(monkeypatch):
    ctx, _ = ctx_over(CLOSES)
    seen = []
    monkeypatch.setattr(sys, "unraisablehook", lambda u: seen.append(u.exc_value))
    holder = [SMA(ctx)]
    t = threading.Thread(target=holder.clear)
    t.start()
    t.join()
    assert len(seen) == 1 and isinstance(seen[0], RuntimeError)
    assert str(seen[0]) == (
        "brov_builder_workspace::Incr_fn_sma_6783f4 is unsendable, but is being dropped on another thread"
    )
    assert len(SMA(ctx).collect(CLOSES)) == len(CLOSES)


# ---- every registered class -----------------------------------------------------------------


@pytest.mark.parametrize("cls", indicator_classes(), ids=lambda c: c.__name__)
def test_class_is_a_sealed_builtin_type_documented_by_its_signature(cls):
    assert cls.__module__ == "builtins"
    assert cls.__qualname__ == cls.__name__
    assert cls.__text_signature__ == "(ctx)"
    assert cls.__doc__ == ""
    assert [n for n in vars(cls) if not n.startswith("__")] == ["next", "collect"]
    assert cls.next.__doc__ is None and cls.collect.__doc__ is None
    assert [k for k, _ in parameters(cls.next)] == [k for k, _ in parameters(cls.collect)]
    with pytest.raises(TypeError):
        type("Sub", (cls,), {})
    ctx, _ = ctx_over(CLOSES)
    ind = cls(ctx)
    with pytest.raises(AttributeError):
        ind.extra = 1
    with pytest.raises(TypeError):
        weakref.ref(ind)
    with pytest.raises(TypeError):
        cls.next(5)


@pytest.mark.parametrize("cls", indicator_classes(), ids=lambda c: c.__name__)
def test_every_class_has_test_arguments_for_its_keywords(cls):
    keywords = [k for k, _ in parameters(cls.collect)]
    assert set(args_of(cls)) <= set(keywords)
    # Every parameter marked `...` (a source, a condition or a plain number) is given.
    assert {k for k, mark in parameters(cls.collect) if mark == "..."} <= set(args_of(cls))


def _with_na(values, at=5):
    """The same values with one na element, so the na rules run in the comparison too."""
    out = list(values)
    out[at] = None if isinstance(out[at], bool) or out[at] is None else NAN
    return out


def _stepped_and_collected(cls, closes, change):
    """(`next` stepped bar by bar, `collect`) of `cls` over bars of `closes`, each per-bar
    argument changed by `change`."""
    walk_ctx, store = ctx_over(closes)
    args = {k: change(v) if isinstance(v, list) else v for k, v in call_args(cls, store.bars).items()}
    expected = cls(walk_ctx).collect(**args)
    step_ctx, _ = ctx_over(closes)
    ind = cls(step_ctx)
    got = []
    while step_ctx.next() is not None:
        i = step_ctx.bar_index
        got.append(ind.next(**{k: v[i] if isinstance(v, list) else v for k, v in args.items()}))
    return got, expected


@pytest.mark.parametrize("cls", indicator_classes(), ids=lambda c: c.__name__)
def test_next_stepped_bar_by_bar_equals_collect(cls):
    n = 60
    closes = [100.0 + 10.0 * math.sin(i * 0.3) + (i % 5) for i in range(n)]
    got, expected = _stepped_and_collected(cls, closes, _with_na)
    assert len(expected) == n
    assert same_list(got, expected), [(a, b) for a, b in zip(got, expected) if not same(a, b)][:3]


def _bits(v):
    """A result with each float as its bits, so the sign of a NaN counts."""
    if isinstance(v, tuple):
        return tuple(_bits(x) for x in v)
    return struct.pack("<d", v).hex() if isinstance(v, float) else v


def _negative_nans(values):
    """-NaN on the first steps, where histories are still short, and once later."""
    return [-NAN if i in (0, 1, 6) and isinstance(x, float) else x for i, x in enumerate(values)]


@pytest.mark.parametrize("cls", indicator_classes(), ids=lambda c: c.__name__)
def test_next_and_collect_give_the_same_bits_for_negative_nan_sources(cls):
    got, expected = _stepped_and_collected(cls, [100.0 + i for i in range(12)], _negative_nans)
    assert [_bits(v) for v in got] == [_bits(v) for v in expected]


# ---- sources given as numpy arrays and other sequences --------------------------------------

np = pytest.importorskip("numpy")
NUMPY_VALUES = [1.5, -2.25, NAN, 1e300, 5e-324, 4.0, float("inf"), 7.0, -0.0, 3.0]


@pytest.mark.parametrize(
    "make",
    [
        lambda a: a,
        lambda a: a[::2],
        lambda a: a[::-1],
        lambda a: np.tile(a, (2, 1))[:, 3],  # a column: strided, not contiguous
        lambda a: np.frombuffer(a.tobytes(), dtype=np.float64),  # read-only
        lambda a: a.astype(">f8"),  # other byte order: converted element by element
        lambda a: np.nan_to_num(a, posinf=8.0, nan=9.0).clip(-1e30, 1e30).astype(np.float32),
        lambda a: np.ma.masked_array(a),  # a subclass: converted element by element
        lambda a: a[:0],
        lambda a: pytest.importorskip("pandas").Series(a),
    ],
    ids=["contiguous", "step 2", "reversed", "column", "read-only", "big-endian", "float32",
         "masked", "empty", "pandas series"],
)
def test_a_numpy_source_gives_what_its_elements_give_one_by_one(make):
    array = make(np.array(NUMPY_VALUES))
    ctx, _ = ctx_over(NUMPY_VALUES)
    got = SMA(ctx).collect(array, 2)
    ctx, _ = ctx_over(NUMPY_VALUES)
    expected = SMA(ctx).collect([float(x) for x in array], 2)
    assert same_list(got, expected)
    assert all(type(v) is float for v in got)


class ZeroesArray:
    """A length whose conversion first writes zeroes into the array given as the source."""

    def __init__(self, array, length):
        self.array, self.length = array, length

    def __index__(self):
        self.array[:] = 0.0
        return self.length


class ZeroesArrayFloat:
    """A number whose conversion to float writes zeroes into an array."""

    def __init__(self, value, array):
        self.value, self.array = value, array

    def __float__(self):
        self.array[:] = 0.0
        return self.value


@pytest.mark.parametrize(
    "length",
    [3, True, None, ZeroesArray],
    ids=["an int", "a bool", "None", "an __index__ that writes to the array"],
)
def test_an_array_source_gives_the_values_it_held_when_the_arguments_were_converted(length):
    # With exact numbers after it the array is read where it lies; an argument that can run
    # code after it makes the walk read a copy, taken before that code ran.
    values = [float(x) for x in range(1, 9)]
    array = np.array(values)
    if length is ZeroesArray:
        length = ZeroesArray(array, 3)
    ctx, _ = ctx_over(values)
    got = SMA(ctx).collect(array, length)
    ctx, _ = ctx_over(values)
    expected = SMA(ctx).collect(values, 3 if isinstance(length, ZeroesArray) else length)
    assert same_list(got, expected)


def test_a_later_source_whose_conversion_writes_to_an_earlier_array_does_not_reach_it():
    a = [1.0, 3.0, 2.0, 5.0, 4.0, 6.0]
    b = [2.0, 2.0, 3.0, 3.0, 5.0, 5.0]
    crossover = _lib.Incr_fn_crossover_de5cf3
    ctx, _ = ctx_over(a)
    expected = crossover(ctx).collect(a, b)
    array = np.array(a)
    ctx, _ = ctx_over(a)
    assert crossover(ctx).collect(array, [ZeroesArrayFloat(b[0], array)] + b[1:]) == expected
    assert not array.any()  # the conversion did run


@pytest.mark.parametrize(
    "length, error, text",
    [
        (KeyError("no length"), KeyError, "no length"),
        (-1, ValueError, "__len__"),
        (OverflowError("huge"), OverflowError, "huge"),
    ],
)
def test_a_source_whose_length_fails_raises_its_error_instead_of_reading_forever(length, error, text):
    ctx, _ = ctx_over(CLOSES)
    ind = SMA(ctx)
    with pytest.raises(error, match=text):
        ind.collect(ReportsLength(length), 2)
    assert (ctx.bar_index, ctx.is_initialized) == (0, False)
    assert ind.collect(CLOSES, 1) == CLOSES


@pytest.mark.parametrize(
    "make",
    [
        lambda a: np.broadcast_to(a[3], (10,)),  # a stride of 0: one element in memory
        lambda a: np.frombuffer(b"\0" + a.tobytes(), dtype=np.float64, offset=1),  # unaligned
        lambda a: np.lib.stride_tricks.as_strided(a, (14,), (4,)),  # elements sharing bytes
        lambda a: np.lib.stride_tricks.as_strided(a[9:], (14,), (-4,)),  # and backwards
        lambda a: a[::-3],
    ],
    ids=["broadcast", "unaligned", "overlapping", "overlapping backwards", "reversed step 3"],
)
@pytest.mark.parametrize("later", [2, "an __index__"], ids=["read in place", "copied first"])
def test_any_float64_layout_gives_what_its_elements_give_read_in_place_or_copied(make, later):
    array = make(np.array(NUMPY_VALUES))
    values = [float(x) for x in array]
    length = 2 if later == 2 else ZeroesArray(np.zeros(1), 2)
    ctx, _ = ctx_over(values)
    got = SMA(ctx).collect(array, length)
    ctx, _ = ctx_over(values)
    assert same_list(got, SMA(ctx).collect(values, 2))


# The child processes below read arrays larger than any the allocator keeps on its heap: freed,
# their memory is unmapped, so a read of it crashes (or, under the sanitizers, is reported).
CHILD_PRELUDE = """
import gc, math, resource
import numpy as np
import _lib
from vurek_core import Ctx, Ohlcv, OhlcvBar

def ctx(n):
    return Ctx(Ohlcv.from_bars([OhlcvBar(open=1.0, high=1.0, low=1.0, close=1.0)] * n))
"""


@pytest.mark.parametrize(
    "free",
    ["array.resize(1, refcheck=False)",
     "array.__setstate__((1, (1,), np.dtype(float), False, bytes(8)))"],
    ids=["resize", "setstate"],
)
@pytest.mark.parametrize(
    "read",
    ["_lib.Incr_fn_sma_6783f4(walk).collect(array, 1)",
     "Ohlcv.from_pandas(type('Frame', (), {'close': array})()).close[:BARS]"],
    ids=["collect", "from_pandas"],
)
def test_a_finaliser_run_by_the_collector_cannot_free_an_array_being_read(read, free):
    # A cycle whose finaliser frees the array's memory is left for the collector, which is set to
    # run on each of the first allocations the read makes: at the address taken, after it, ...
    code = CHILD_PRELUDE + f"""
BARS = 2000
def read(array, walk):
    return {read}
# What the read gives of all the values, and of the one the finaliser leaves.
whole = str(read(np.arange(5_000_000, dtype=float), ctx(BARS)))
freed = str(read(np.zeros(1), ctx(BARS)))
for threshold in range(16):
    array = np.arange(5_000_000, dtype=float)
    class Freer:
        def __init__(self):
            self.me = self
        def __del__(self):
            {free}
    walk = ctx(BARS)
    gc.collect()
    gc.disable()
    Freer()
    gc.set_threshold(threshold)
    gc.enable()
    try:
        got = str(read(array, walk))
    finally:
        gc.set_threshold(700)
        gc.collect()
    print(got in (whole, freed))
"""
    assert run_in_child(code) == ["True"] * 16


@pytest.mark.parametrize("length", ["3", "np.int64(3)"], ids=["read in place", "copied first"])
def test_a_broadcast_source_costs_the_memory_it_spans_not_its_elements(length):
    code = CHILD_PRELUDE + f"""
source = np.broadcast_to(2.0, (2**27,))  # 1 GiB of elements in 8 bytes
walk = ctx(30)
before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
got = _lib.Incr_fn_sma_6783f4(walk).collect(source, {length})
grown_kib = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - before
print(got[2:] == [2.0] * 28, grown_kib < 64 * 1024)
"""
    assert run_in_child(code) == ["True True"]


# Arguments after an array source, of every kind a later parameter has; numpy is a stand-in that
# takes each attribute from the real module and records those asked while the collector is off.
LATER_ARGUMENTS = {
    "an int length": "_lib.Incr_fn_sma_6783f4(walk).collect(array, 5)",
    "a float length": "_lib.Incr_fn_sma_6783f4(walk).collect(array, 5.0)",
    "a numpy int length": "_lib.Incr_fn_sma_6783f4(walk).collect(array, np.int64(5))",
    "a bool length": "_lib.Incr_fn_sma_6783f4(walk).collect(array, True)",
    "a boolean given as 1": "_lib.Incr_fn_stdev_829075(walk).collect(array, 5, 1)",
    "a boolean given as 1.0": "_lib.Incr_fn_stdev_829075(walk).collect(array, 5, 1.0)",
    "a boolean given as True": "_lib.Incr_fn_stdev_829075(walk).collect(array, 5, True)",
    "a boolean given as numpy's True": "_lib.Incr_fn_stdev_829075(walk).collect(array, 5, np.True_)",
    "a boolean given as None": "_lib.Incr_fn_stdev_829075(walk).collect(array, None, None)",
    "an int factor": "_lib.Incr_fn_bollinger_bands_967162(walk).collect(array, 5, 2)",
    "a numpy float factor": "_lib.Incr_fn_bollinger_bands_967162(walk).collect(array, 5, np.float64(2))",
    "a plain float and an absent length": "_lib.Incr_fn_supertrend_073dae(walk).collect(array, 3.0)",
    "a numpy float and a length": "_lib.Incr_fn_supertrend_073dae(walk).collect(array, np.float64(3), 4)",
    "a second array source": "_lib.Incr_fn_cross_fd1599(walk).collect(array, array[::-1])",
}


@pytest.mark.parametrize("call", LATER_ARGUMENTS.values(), ids=LATER_ARGUMENTS.keys())
def test_no_look_up_runs_while_an_array_source_is_read_in_place(call):
    # numpy's boolean type is kept once found, so each call runs in a process of its own.
    code = CHILD_PRELUDE + f"""
import sys, types
asked_while_paused = []
def look_up(name):
    if not gc.isenabled():
        asked_while_paused.append(name)
    return getattr(np, name)
stand_in = types.ModuleType("numpy")
stand_in.__getattr__ = look_up
sys.modules["numpy"] = stand_in
array, walk = np.arange(40, dtype=float), ctx(40)
try:
    {call}
except TypeError:
    pass
print(asked_while_paused, gc.isenabled())
"""
    assert run_in_child(code) == ["[] True"]
