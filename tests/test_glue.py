"""Rules every class shares: type objects, documentation, argument matching and conversion,
exclusive use."""
import datetime as dt
import re
import sys
import textwrap
import threading
import traceback
import weakref

import pytest

import vurek_core as vc
from conftest import run_in_child
from vurek_core import OhlcvBar, Timeframe

UTC = dt.timezone.utc


def core_classes():
    return [getattr(vc, n) for n in vc.__all__ if isinstance(getattr(vc, n), type)]


@pytest.mark.parametrize("cls", core_classes(), ids=lambda c: c.__name__)
def test_class_is_a_sealed_builtin_heap_type(cls):
    assert cls.__module__ == "builtins"
    assert cls.__qualname__ == cls.__name__
    with pytest.raises(TypeError):
        type("Sub", (cls,), {})


@pytest.mark.parametrize(
    "make",
    [OhlcvBar, Timeframe.Unknown, vc.Ohlcv],
    ids=["bar", "timeframe", "store"],
)
def test_instances_have_no_dict_no_weakref_and_identity_equality(make):
    a, b = make(), make()
    with pytest.raises(AttributeError):
        a.not_an_attribute = 1
    with pytest.raises(TypeError):
        weakref.ref(a)
    assert a == a and a != b
    assert hash(a) == hash(a)
    with pytest.raises(TypeError):
        a < b


def test_class_documentation_is_the_signature_alone():
    assert OhlcvBar.__doc__ == ""
    assert OhlcvBar.__text_signature__ == (
        "(open_time=None, close_time=None, open=None, high=None, low=None, close=None, volume=None)"
    )
    assert Timeframe.__doc__ is None
    assert OhlcvBar.merge.__text_signature__ == "($self, other)"
    assert OhlcvBar.merge.__doc__ is None


@pytest.mark.parametrize(
    "name", ["Timeframe", "SymKind", "Trade", "TradeEvent", "TradeDirection", "Signal", "CtxSkip"]
)
def test_class_without_constructor_refuses_calls(name):
    with pytest.raises(TypeError) as excinfo:
        getattr(vc, name)()
    assert str(excinfo.value) == "No constructor defined for " + name


@pytest.mark.parametrize(
    "call, message",
    [
        (lambda: OhlcvBar(1, 2, 3, 4, 5, 6, 7, 8),
         "OhlcvBar.__new__() takes from 0 to 7 positional arguments but 8 were given"),
        (lambda: OhlcvBar(x=1), "OhlcvBar.__new__() got an unexpected keyword argument 'x'"),
        (lambda: OhlcvBar(None, None, 1.0, open=2.0),
         "OhlcvBar.__new__() got multiple values for argument 'open'"),
        (lambda: OhlcvBar().merge(), "OhlcvBar.merge() missing 1 required positional argument: 'other'"),
        (lambda: OhlcvBar().merge(OhlcvBar(), OhlcvBar()),
         "OhlcvBar.merge() takes 1 positional argument but 2 were given"),
        (lambda: Timeframe.Days(), "Timeframe.Days() missing 1 required positional argument: 'value'"),
        (lambda: Timeframe.Days(value=1, count=2),
         "Timeframe.Days() got an unexpected keyword argument 'count'"),
    ],
    ids=[
        "too many positional arguments",
        "an unexpected keyword",
        "a repeated argument",
        "a missing argument",
        "one positional argument too many",
        "a missing argument of a static method",
        "an unknown keyword of a static method",
    ],
)
def test_argument_matching_uses_the_interpreters_wording(call, message):
    with pytest.raises(TypeError) as excinfo:
        call()
    assert str(excinfo.value) == message


@pytest.mark.parametrize(
    "kwargs, error, message",
    [
        ({"open": "x"}, TypeError, "argument 'open': must be real number, not str"),
        ({"high": object()}, TypeError, "argument 'high': must be real number, not object"),
        ({"open_time": 5}, TypeError, "argument 'open_time': 'int' object cannot be converted to 'PyDateTime'"),
        ({"open_time": dt.datetime(2024, 1, 1)}, TypeError,
         "argument 'open_time': expected a datetime with non-None tzinfo"),
        ({"close_time": dt.datetime(2024, 1, 1, tzinfo=dt.timezone(dt.timedelta(hours=1)))},
         ValueError, "expected datetime.timezone.utc"),
    ],
    ids=["a str price", "an object price", "an int time", "a naive time", "a time in another zone"],
)
def test_conversion_errors_name_the_argument_only_for_type_errors(kwargs, error, message):
    with pytest.raises(error) as excinfo:
        OhlcvBar(**kwargs)
    assert type(excinfo.value) is error
    assert str(excinfo.value) == message


class ChainedTypeError:
    """Its conversion fails with a TypeError raised from a KeyError."""

    def __float__(self):
        try:
            raise KeyError("inner")
        except KeyError as e:
            raise TypeError("no float here") from e


class OwnTypeError(TypeError):
    pass


class RaisesOwnTypeError:
    def __float__(self):
        raise OwnTypeError("my own")


def test_reworded_type_error_keeps_the_first_errors_cause_and_traceback():
    with pytest.raises(TypeError) as excinfo:
        OhlcvBar(open=ChainedTypeError())
    error = excinfo.value
    assert str(error) == "argument 'open': no float here"
    assert type(error.__cause__) is KeyError and error.__suppress_context__
    frames = [f.name for f in traceback.extract_tb(error.__traceback__)]
    assert "__float__" in frames


def test_reworded_type_error_keeps_the_context_of_the_call():
    try:
        raise KeyError("handled")
    except KeyError:
        with pytest.raises(TypeError) as excinfo:
            OhlcvBar(open="x")
    assert str(excinfo.value) == "argument 'open': must be real number, not str"
    assert type(excinfo.value.__context__) is KeyError


def test_subclass_of_type_error_passes_unchanged():
    with pytest.raises(OwnTypeError) as excinfo:
        OhlcvBar(open=RaisesOwnTypeError())
    assert str(excinfo.value) == "my own"


class DateTimeSubclass(dt.datetime):
    pass


@pytest.mark.parametrize(
    "when",
    [
        dt.datetime(2024, 1, 1, 0, 0, 0, 7, tzinfo=dt.timezone(dt.timedelta(0))),
        DateTimeSubclass(2024, 1, 1, 0, 0, 0, 7, tzinfo=UTC),
        dt.datetime(2024, 1, 1, 0, 0, 0, 7, tzinfo=UTC, fold=1),
    ],
    ids=["a fixed zero-offset zone counts as utc", "a datetime subclass is accepted",
         "fold is ignored"],
)
def test_datetimes_in_utc_are_accepted_and_come_back_as_plain_utc_datetimes(when):
    bar = OhlcvBar(open_time=when)
    assert type(bar.open_time) is dt.datetime
    assert bar.open_time == dt.datetime(2024, 1, 1, 0, 0, 0, 7, tzinfo=UTC)
    assert bar.open_time.tzinfo is UTC and bar.open_time.fold == 0


class FloatLike:
    def __float__(self):
        return 2.5


class IndexLike:
    def __index__(self):
        return 3


@pytest.mark.parametrize(
    "value, expected",
    [(1, 1.0), (True, 1.0), (FloatLike(), 2.5), (IndexLike(), 3.0), (float("inf"), float("inf"))],
    ids=["int", "bool", "__float__", "__index__", "infinity"],
)
def test_float_conversion_accepts_what_the_interpreter_converts(value, expected):
    assert OhlcvBar(open=value).open == expected


@pytest.mark.parametrize(
    "value, error",
    [(-1, OverflowError), (2**64, OverflowError), (1.5, TypeError), ("1", TypeError)],
    ids=["negative", "too large", "a float", "a str"],
)
def test_unsigned_conversion(value, error):
    with pytest.raises(error) as excinfo:
        Timeframe.Days(value)
    if error is TypeError:
        assert str(excinfo.value).startswith("argument 'value': ")
    else:
        assert not str(excinfo.value).startswith("argument")


def test_unsigned_conversion_takes_the_whole_range_and_index_objects():
    assert Timeframe.Days(2**64 - 1).days == 2**64 - 1
    assert Timeframe.Days(IndexLike()).days == 3


def test_setter_converts_before_taking_the_instance_and_refuses_delete():
    bar = OhlcvBar(open=1)
    with pytest.raises(TypeError, match="^argument 'open': "):
        bar.open = None
    assert bar.open == 1.0
    for name in ["open_time", "close_time", "open", "high", "low", "close", "volume"]:
        with pytest.raises(AttributeError, match="^can't delete attribute$"):
            delattr(bar, name)


def test_exclusive_use_refuses_the_same_object_as_argument():
    bar = OhlcvBar(open=1.0)
    with pytest.raises(RuntimeError, match="^Already mutably borrowed$"):
        bar.merge(bar)
    # The refused call left the instance usable.
    assert bar.merge(OhlcvBar()).open == 1.0


def test_wrong_class_argument():
    with pytest.raises(TypeError) as excinfo:
        OhlcvBar().merge(Timeframe.Unknown())
    assert str(excinfo.value) == "argument 'other': 'Timeframe' object cannot be converted to 'OhlcvBar'"


def test_method_descriptor_refuses_foreign_self():
    with pytest.raises(TypeError):
        OhlcvBar.to_dict(5)


def test_thread_binding_is_not_fooled_by_recycled_thread_identifiers(monkeypatch):
    # The interpreter hands a finished thread's identifier to later threads; an instance made
    # on a finished thread must still be refused on every other thread.
    dropped = []
    monkeypatch.setattr(sys, "unraisablehook", lambda u: dropped.append(str(u.exc_value)))
    made, refused = [], []

    def on_new_thread(fn):
        t = threading.Thread(target=fn)
        t.start()
        t.join()

    def use():
        try:
            made[0].next()
        except BaseException as e:  # InternalFailure is a BaseException
            refused.append(type(e).__name__)

    on_new_thread(lambda: made.append(vc.Ctx(vc.Ohlcv())))
    for _ in range(5):
        on_new_thread(use)
    assert refused == ["InternalFailure"] * 5
    made.clear()  # dropped here, away from its finished creator
    assert dropped == ["vurek_core::ctx_py::PyCtx is unsendable, but is being dropped on another thread"]


def test_datetime_subclass_with_fields_beyond_the_calendar_is_refused():
    class Odd(dt.datetime):
        @property
        def year(self):
            return 10**15

    with pytest.raises(ValueError, match="^year 1000000000000000 is out of range$"):
        OhlcvBar(open_time=Odd(2024, 1, 1, tzinfo=UTC))


@pytest.mark.parametrize(
    "field, value",
    [("days", 2**62 + 1), ("seconds", -1), ("microseconds", 2**40)],
    ids=["days beyond any timedelta are refused", "negative seconds are refused",
         "microseconds beyond a second are refused"],
)
def test_timedelta_subclass_with_fields_beyond_their_range_is_refused(field, value):
    Odd = type("Odd", (dt.timedelta,), {field: property(lambda self: value)})
    with pytest.raises(ValueError, match=f"^{field} {value} is out of range$"):
        Timeframe.from_duration(Odd(days=1))


# ---- numpy recognised by its own types, never by names or sys.modules ----------------------

# What every child process below starts with: the readers tried and the stand-ins.
CHILD_PRELUDE = """
import sys, types
import _lib
from vurek_core import Ctx, Ohlcv, OhlcvBar

def ctx(n):
    return Ctx(Ohlcv.from_bars([OhlcvBar(open=1.0, high=1.0, low=1.0, close=1.0)] * n))

def attempt(read):
    try:
        print(read())
    except TypeError as e:
        print("TypeError:", e)

LookAlikeBool = type("bool_", (), {"__module__": "numpy", "__bool__": lambda self: True})

def condition(value):
    return lambda: _lib.Incr_fn_barssince_9952fc(ctx(1)).collect([value])

class Bogus:
    '''A sequence of three floats whose array interface points at no array.'''
    __array_interface__ = {"shape": (3,), "typestr": ("<" if sys.byteorder == "little" else ">")
                           + "f8", "data": (16, False), "strides": None, "version": 3}

    def __len__(self):
        return 3

    def __getitem__(self, i):
        return [1.5, 2.5, 3.5][i]

class BogusSeries(Bogus):
    @property
    def values(self):
        return Bogus()

def stand_in(name, **attributes):
    sys.modules[name] = types.SimpleNamespace(**attributes)
"""


def run_child(code):
    """Runs `code` after the prelude in a new interpreter, so that nothing it registers reaches this
    one; returns its printed lines."""
    return run_in_child(CHILD_PRELUDE + textwrap.dedent(code))


@pytest.mark.parametrize(
    "setup",
    [
        "attempt(condition(LookAlikeBool())); import numpy",
        "import numpy; attempt(condition(LookAlikeBool()))",
        "import numpy; real = numpy.bool_; numpy.bool_ = LookAlikeBool\n"
        "attempt(condition(LookAlikeBool())); numpy.bool_ = real",
        "import numpy; stand_in('numpy', bool_=LookAlikeBool)\n"
        "attempt(condition(LookAlikeBool())); sys.modules['numpy'] = numpy",
    ],
    ids=["a look-alike before numpy is imported", "a look-alike beside numpy",
         "a look-alike registered as numpy.bool_", "a look-alike in a stand-in numpy module"],
)
def test_a_look_alike_numpy_boolean_is_refused_and_leaves_the_real_one_accepted(setup):
    refused, *accepted = run_child(
        setup + "\nattempt(condition(numpy.bool_(True))); attempt(condition(numpy.bool_(False)))"
    )
    assert refused.startswith("TypeError:") and "cannot be converted to 'PyBool'" in refused
    assert accepted == ["[0]", "[None]"]


@pytest.mark.parametrize(
    "setup, column, read",
    [
        ("import numpy; numpy.ndarray = Bogus", "Bogus()", "[1.5, 2.5, 3.5]"),
        ("stand_in('numpy', ndarray=Bogus)", "Bogus()", "[1.5, 2.5, 3.5]"),
        ("stand_in('numpy', ndarray=Bogus); stand_in('pandas', Series=BogusSeries)",
         "BogusSeries()", "[1.5, 2.5, 3.5]"),
        # A built-in class whose instances take attributes: not numpy's, so no view.
        ("stand_in('numpy', ndarray=types.FunctionType)\n"
         "column = lambda: None; column.__array_interface__ = Bogus.__array_interface__",
         "column", "TypeError"),
    ],
    ids=["a Python class as numpy.ndarray", "a Python class in a stand-in numpy module",
         "a stand-in Series over a stand-in array", "a built-in class in a stand-in numpy"],
)
def test_no_stand_in_for_numpy_arrays_steers_a_read_of_memory(setup, column, read):
    lines = run_child(
        setup + f"\nattempt(lambda: _lib.Incr_fn_sma_6783f4(ctx(3)).collect({column}, 1))"
        f"\nattempt(lambda: Ohlcv.from_pandas(types.SimpleNamespace(close={column})).close)"
    )
    assert [line.split(":")[0] for line in lines] == [read, read]


def test_a_stand_in_numpy_datetime64_seen_first_leaves_numpy_nat_an_absent_time():
    lines = run_child(
        """
        import numpy
        LookAlike = type("datetime64", (), {"__module__": "numpy"})
        stand_in("numpy", datetime64=LookAlike)
        attempt(lambda: Ohlcv.from_pandas(types.SimpleNamespace(open_time=[LookAlike()])).open_time)
        sys.modules["numpy"] = numpy
        nat = numpy.datetime64("NaT")
        attempt(lambda: Ohlcv.from_pandas(types.SimpleNamespace(open_time=[nat])).open_time)
        """
    )
    assert lines == ["TypeError: 'datetime64' object cannot be converted to 'PyDateTime'", "[None]"]


# numpy's interface getter calls a Python function for a dtype with fields, after it has taken
# the array's address; here that function turns the array into float64 and moves its memory, so
# that the getter's dict would describe a float64 array at a freed address. Such an array is read
# element by element instead, and the function never runs.
HOOKED_GETTER = """
import numpy as np
try:
    import numpy._core._internal as internal
except ImportError:  # numpy before 2
    import numpy.core._internal as internal
N = 100_000  # large enough to be unmapped when freed

def hooked(dtype):
    array = np.arange(N, dtype=float).view(dtype).copy()  # owns its memory
    real, calls = internal._array_descr, []
    def descr(d):
        calls.append(None)
        if array.dtype.fields is not None:
            array.dtype = np.float64
            array.resize(64 * N, refcheck=False)
            array.resize(N, refcheck=False)
        return real(d)
    internal._array_descr = descr
    return array, calls
"""


@pytest.mark.parametrize(
    "dtype, values",
    [("[('a', '<f8')]", "TypeError: float() argument must be a string or a real number, not 'tuple'"),
     ("('<f8', [('a', '<f8')])", "[0.0, 1.0, 2.0]")],
    ids=["a structured dtype", "float64 with fields"],
)
@pytest.mark.parametrize(
    "read",
    ["_lib.Incr_fn_sma_6783f4(ctx(N)).collect(array, 1)[:3]",
     "Ohlcv.from_pandas(types.SimpleNamespace(close=array)).close[:3]"],
    ids=["collect", "from_pandas"],
)
def test_an_array_whose_interface_getter_runs_python_code_is_read_element_by_element(dtype, values, read):
    pytest.importorskip("numpy")
    lines = run_child(HOOKED_GETTER + f"array, calls = hooked({dtype})\nattempt(lambda: {read})\n"
                      "print(len(calls), array.dtype.fields is not None)")
    # collect names its argument in the error; from_pandas does not.
    assert [re.sub(r"argument '\w+': ", "", line) for line in lines] == [values, "0 True"]
