import datetime as dt
import gc
import math
import subprocess
import sys
import textwrap
import types

import pytest

from conftest import internal_failure, run_in_child
from vurek_core import Ohlcv, OhlcvBar, Timeframe

UTC = dt.timezone.utc
T = [dt.datetime(2024, 1, 1, h, tzinfo=UTC) for h in range(4)]


def frame(**columns):
    return types.SimpleNamespace(**columns)


NONE_FOUND = ("from_pandas read no column: the object has none of the attributes open_time, "
              "close_time, time, open, high, low, close, volume")
LOWER_CASE = ". The names are lower case, and the object has "
NOT_KEYS = ". Columns are read as attributes, not keys: the object is a mapping"


def capitalised_frame():
    pd = pytest.importorskip("pandas")
    return pd.DataFrame({"Open": [1.0], "High": [2.0], "Low": [0.5], "Close": [1.5], "Volume": [9.0]})


@pytest.mark.parametrize(
    "make, hint",
    [
        (object, ""),
        (lambda: frame(Open=[1.0], CLOSE=[2.0], Time=T[:1], opening=[3.0]), LOWER_CASE + "CLOSE, Open, Time"),
        (capitalised_frame, LOWER_CASE + "Close, High, Low, Open, Volume"),
        (lambda: {"open": [1.0], "close": [2.0]}, NOT_KEYS),
        (lambda: pytest.importorskip("pandas").DataFrame({"open": [1.0]}).to_dict("list"), NOT_KEYS),
        (lambda: types.MappingProxyType({"open": [1.0]}), NOT_KEYS),
    ],
    ids=["a plain object", "an object with names in another case", "a data frame with capitalised columns",
         "a dict of columns", "a data frame's dict of lists", "a mapping that is no dict"],
)
def test_an_object_with_none_of_the_attributes_is_refused_naming_them(make, hint):
    for timeframe in [None, Timeframe.Days(1)]:
        with pytest.raises(ValueError) as e:
            Ohlcv.from_pandas(make(), timeframe)
        assert str(e.value) == NONE_FOUND + hint


@pytest.mark.parametrize(
    "make",
    [lambda: frame(open=None), lambda: frame(close=[]), lambda: frame(time=[]),
     lambda: pytest.importorskip("pandas").DataFrame({"open": [], "Close": []})],
    ids=["a None column", "a column without rows", "a time column without rows",
         "a data frame without rows"],
)
def test_one_attribute_is_enough_for_an_empty_store(make):
    o = Ohlcv.from_pandas(make(), Timeframe.Days(1))
    assert len(o) == 0 and str(o.timeframe) == "1D"


def test_every_attribute_is_looked_up_in_its_order_before_the_refusal():
    looked_up = []

    class Recorder:
        def __getattr__(self, name):
            looked_up.append(name)
            raise AttributeError(name)

    with pytest.raises(TypeError, match="argument 'timeframe'"):
        Ohlcv.from_pandas(Recorder(), "1D")
    assert looked_up == []
    with pytest.raises(ValueError, match="^from_pandas read no column"):
        Ohlcv.from_pandas(Recorder())
    assert looked_up == ["open", "high", "low", "close", "volume", "open_time", "time", "close_time", "time"]


def test_absent_columns_give_nan_and_no_times():
    o = Ohlcv.from_pandas(frame(open=[1, 2.5, 3]))
    assert o.open == [1.0, 2.5, 3.0] and o.open_time == [None] * 3
    assert all(math.isnan(x) for x in o.high + o.low + o.close + o.volume)


def test_time_stands_in_for_both_times():
    o = Ohlcv.from_pandas(frame(time=T[:2]))
    assert o.open_time == o.close_time == T[:2]


def test_open_time_wins_over_time_and_none_elements_are_absent():
    o = Ohlcv.from_pandas(frame(open_time=[T[0], None], time=T[2:4]))
    assert o.open_time == [T[0], None] and o.close_time == T[2:4]


def test_a_none_column_is_absent():
    assert Ohlcv.from_pandas(frame(open=None, close=[1.0])).close == [1.0]


def test_length_mismatch_names_the_first_mismatching_column():
    with pytest.raises(BaseException) as e:
        Ohlcv.from_pandas(frame(open_time=T[:3], close=[1.0, 2.0], volume=[1.0]))
    text = str(internal_failure(e))
    assert "close" in text and "3" in text and "volume" not in text


@pytest.mark.parametrize(
    "df, error, text",
    [(frame(open="abc"), TypeError, "str"), (frame(open=5), TypeError, None), (frame(open=[1.0, "x"]), TypeError, None),
     (frame(time=[dt.datetime(2024, 1, 1)]), TypeError, "expected a datetime with non-None tzinfo"),
     (frame(open_time=[dt.datetime(2024, 1, 1, tzinfo=dt.timezone(dt.timedelta(hours=1)))]), ValueError,
      "expected datetime.timezone.utc")],
    ids=["a str column", "a column that is no sequence", "an element that is no float", "a naive time",
         "a time in another zone"],
)
def test_column_errors_pass_without_an_argument_name(df, error, text):
    with pytest.raises(error, match=text) as e:
        Ohlcv.from_pandas(df)
    assert "argument" not in str(e.value)


def test_errors_other_than_attribute_errors_pass():
    class Frame:
        @property
        def high(self):
            raise KeyError("boom")

    with pytest.raises(KeyError):
        Ohlcv.from_pandas(Frame())


def test_a_wrong_timeframe_is_refused_before_any_column_is_read():
    class Frame:
        @property
        def open(self):
            raise AssertionError("read")

    with pytest.raises(TypeError, match="argument 'timeframe'"):
        Ohlcv.from_pandas(Frame(), "1D")


def bars():
    return [OhlcvBar(T[i], T[i + 1], i, i + 1, i - 1, i + 0.5, math.nan if i == 1 else 10.0 * i) for i in range(3)]


def test_to_pandas_round_trips_through_a_data_frame():
    pd = pytest.importorskip("pandas")
    o = Ohlcv.from_bars(bars())
    df = o.to_pandas()
    assert isinstance(df, pd.DataFrame)
    assert list(df.columns) == ["open_time", "close_time", "open", "high", "low", "close", "volume"]
    back = Ohlcv.from_pandas(df, Timeframe.Hours(1))
    assert [str(b) for b in back.bars] == [str(b) for b in o.bars] and str(back.timeframe) == "1h"


def test_to_pandas_hands_over_the_dict_of_columns(monkeypatch):
    seen = []
    fake = types.ModuleType("pandas")
    fake.DataFrame = lambda *args, **kwargs: seen.append((args, kwargs)) or "frame"
    monkeypatch.setitem(sys.modules, "pandas", fake)
    assert Ohlcv().to_pandas() == "frame"
    (columns,), kwargs = seen[0]
    assert kwargs == {} and list(columns) == ["open_time", "close_time", "open", "high", "low", "close", "volume"]
    assert all(v == [] for v in columns.values())
    Ohlcv.from_bars(bars()).to_pandas()
    columns = seen[1][0][0]
    assert columns["open_time"] == T[:3] and columns["open"] == [0.0, 1.0, 2.0] and math.isnan(columns["volume"][1])


def test_to_pandas_without_pandas_raises_import_error(monkeypatch):
    monkeypatch.setitem(sys.modules, "pandas", None)
    with pytest.raises(ImportError):
        Ohlcv().to_pandas()


def test_the_data_frame_call_runs_without_holding_the_store(monkeypatch):
    o = Ohlcv.from_bars(bars())
    other = o.ref()
    fake = types.ModuleType("pandas")

    def data_frame(columns):
        other.push(OhlcvBar())  # another handle on the same store may write meanwhile
        with pytest.raises(RuntimeError, match="Already borrowed"):
            o.clear()  # the object itself is in shared use for the call
        return len(columns["open"])

    fake.DataFrame = data_frame
    monkeypatch.setitem(sys.modules, "pandas", fake)
    assert o.to_pandas() == 3 and len(o) == 4


# --- The frame made of typed columns is the frame of the column lists ------------------------

COLUMNS = ["open_time", "close_time", "open", "high", "low", "close", "volume"]
FIRST = dt.datetime.min.replace(tzinfo=UTC)
LAST = dt.datetime.max.replace(tzinfo=UTC)


def listed_frame(pd, store):
    """The frame pandas infers from the store's column lists: what `to_pandas` gave before."""
    return pd.DataFrame({name: getattr(store, name) for name in COLUMNS})


def edge_bars():
    """Absent times in either column, NaN, infinities and -0.0, the ends of the datetime range and
    a time before 1970."""
    before_1970 = dt.datetime(1969, 12, 31, 23, 59, 59, 999999, tzinfo=UTC)
    return [OhlcvBar(FIRST, None, math.nan, 1.0, -0.0, 2.0, math.inf),
            OhlcvBar(None, LAST, 1.5, math.nan, -math.inf, 3.0, 0.0),
            OhlcvBar(before_1970, FIRST, -2.5, 4.0, 1e-310, math.nan, math.nan),
            OhlcvBar(LAST, T[0], 5e300, -7.0, 8.0, 9.0, 10.0)]


def many_bars():
    """Gaps of different periods in both time columns and in a price."""
    return [OhlcvBar(None if i % 3 == 0 else T[0] + dt.timedelta(seconds=37 * i, microseconds=i),
                     None if i % 5 == 0 else T[0] + dt.timedelta(days=i), i / 7, -i, math.nan if i % 4 == 0 else i,
                     i * 1e-3, 2.0**i if i < 1000 else math.inf) for i in range(3000)]


def nanosecond_store(pd, np):
    # Times read from nanoseconds keep whole microseconds, as their `datetime` objects do.
    return Ohlcv.from_pandas(utc_frame(pd, np, "ns"))


@pytest.mark.parametrize(
    "make",
    [lambda pd, np: Ohlcv.from_bars(edge_bars()),
     lambda pd, np: Ohlcv.from_bars(edge_bars()[:1]),
     lambda pd, np: Ohlcv.from_bars(many_bars()),
     lambda pd, np: Ohlcv.from_bars([OhlcvBar(T[0], None, 1, 2, 0, 1, 5), OhlcvBar(T[1], None, 2, 3, 1, 2, 6)]),
     lambda pd, np: Ohlcv.from_bars([OhlcvBar(None, None, 1, 2, 0, 1, 5)] * 3),
     nanosecond_store,
     lambda pd, np: Ohlcv()],
    ids=["edge values", "one bar", "many bars with gaps", "a time column with no time in it",
         "no time in either column", "times read from nanoseconds", "no bars"],
)
def test_to_pandas_gives_the_frame_of_the_column_lists(make):
    pd = pytest.importorskip("pandas")
    np = pytest.importorskip("numpy")
    store = make(pd, np)
    df, expected = store.to_pandas(), listed_frame(pd, store)
    pd.testing.assert_frame_equal(df, expected, check_dtype=True, check_exact=True)
    assert [getattr(t, "tz", None) for t in df.dtypes] == [getattr(t, "tz", None) for t in expected.dtypes]
    for name in ["open", "high", "low", "close", "volume"]:  # -0.0 and NaN bit for bit
        assert df[name].to_numpy().tobytes() == expected[name].to_numpy().tobytes()


def test_frame_columns_are_the_frames_own():
    pd = pytest.importorskip("pandas")
    store = Ohlcv.from_bars(edge_bars())
    df, other = store.to_pandas(), store.to_pandas()
    df.loc[0, "close"] = 99.0
    df.loc[1, "open_time"] = pd.Timestamp(T[3])
    df["volume"] *= 2.0
    assert df["close"][0] == 99.0 and df["open_time"][1] == T[3]
    pd.testing.assert_frame_equal(other, listed_frame(pd, store), check_exact=True)
    assert store.close[0] == 2.0 and store.open_time[1] is None


def recording_data_frame(data_frame, seen):
    """`data_frame` (pandas.DataFrame) noting the type of each column it is handed."""
    def recorded(columns):
        seen.append({name: type(value).__name__ for name, value in columns.items()})
        return data_frame(columns)
    return recorded


LISTS = dict.fromkeys(COLUMNS, "list")


def test_to_pandas_hands_numpy_arrays_over_and_lists_of_none_for_columns_without_a_time(monkeypatch):
    pd = pytest.importorskip("pandas")
    seen = []
    monkeypatch.setattr(pd, "DataFrame", recording_data_frame(pd.DataFrame, seen))
    Ohlcv.from_bars(edge_bars()).to_pandas()
    Ohlcv.from_bars([OhlcvBar(T[0], None, 1, 2, 0, 1, 5)]).to_pandas()
    Ohlcv().to_pandas()
    arrays = {"open_time": "DatetimeArray", "close_time": "DatetimeArray", **dict.fromkeys(COLUMNS[2:], "ndarray")}
    assert seen == [arrays, {**arrays, "close_time": "list"}, LISTS]


def test_a_pandas_whose_datetime_objects_take_another_unit_gets_the_lists(monkeypatch):
    pd = pytest.importorskip("pandas")
    seen = []
    other = types.ModuleType("pandas")
    other.__getattr__ = lambda name: getattr(pd, name)  # pandas imports its own names from it
    other.DataFrame = recording_data_frame(pd.DataFrame, seen)
    other.Series = lambda data: types.SimpleNamespace(dtype=pd.DatetimeTZDtype("ns", UTC))
    monkeypatch.setitem(sys.modules, "pandas", other)
    store = Ohlcv.from_bars(edge_bars())
    df = store.to_pandas()
    assert seen == [LISTS]
    monkeypatch.undo()
    pd.testing.assert_frame_equal(df, listed_frame(pd, store), check_exact=True)


def test_without_numpy_to_pandas_hands_the_lists_over():
    pytest.importorskip("pandas")
    # numpy is blocked from the call until pandas.DataFrame is reached.
    code = textwrap.dedent(f"""
        import sys
        import pandas as pd
        sys.path.insert(0, {__file__.rsplit("/", 1)[0]!r})
        from test_pandas import Ohlcv, edge_bars, listed_frame, recording_data_frame
        numpy, seen = sys.modules["numpy"], []

        def data_frame(columns):  # pandas needs numpy back to build the frame
            sys.modules["numpy"] = numpy
            return real(columns)

        real, pd.DataFrame = pd.DataFrame, recording_data_frame(data_frame, seen)
        store = Ohlcv.from_bars(edge_bars())
        sys.modules["numpy"] = None
        df = store.to_pandas()
        pd.DataFrame = real
        pd.testing.assert_frame_equal(df, listed_frame(pd, store), check_exact=True)
        print(seen)
    """)
    out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True)
    assert out.returncode == 0, out.stderr
    assert out.stdout.strip() == str([LISTS])


# --- A frame stays aligned, and comes back ---------------------------------------------------


def lengthen(store):
    m = len(store)
    store.push(OhlcvBar(T[0] + dt.timedelta(minutes=m), None, m, m, m, float(m), 1.0))


@pytest.mark.parametrize("change", [Ohlcv.reverse, lengthen], ids=["reversing", "lengthening"])
def test_a_finaliser_changing_the_store_during_to_pandas_cannot_misalign_the_columns(change):
    pytest.importorskip("pandas")
    import gc

    bars = [OhlcvBar(T[0] + dt.timedelta(minutes=i), None, i, i, i, float(i), 1.0) for i in range(50)]
    store = Ohlcv.from_bars(bars)
    other = store.ref()

    class Reverser:
        # A cycle whose finaliser changes the store and leaves the next cycle behind, so every
        # collection while the columns are made changes the bars again.
        def __init__(self, rounds):
            self.rounds, self.me = rounds, self

        def __del__(self):
            change(other)
            if self.rounds:
                Reverser(self.rounds - 1)

    threshold = gc.get_threshold()
    gc.collect()
    gc.set_threshold(1)
    try:
        Reverser(20)
        df = store.to_pandas()
    finally:
        gc.set_threshold(*threshold)
        gc.collect()
    minutes = [(t - T[0]) // dt.timedelta(minutes=1) for t in df["open_time"]]
    assert list(df["close"]) == [float(m) for m in minutes]
    assert list(df["open"]) == [float(m) for m in minutes]


def test_absent_times_round_trip_through_a_data_frame():
    pytest.importorskip("pandas")
    o = Ohlcv.from_bars([OhlcvBar(T[0], None, 1, 2, 0, 1, 5), OhlcvBar(None, T[2], 2, 3, 1, 2, 6)])
    back = Ohlcv.from_pandas(o.to_pandas())
    assert [str(b) for b in back.bars] == [str(b) for b in o.bars]


def test_pandas_and_numpy_nat_are_absent_times():
    pd = pytest.importorskip("pandas")
    np = pytest.importorskip("numpy")
    o = Ohlcv.from_pandas(frame(open_time=[pd.NaT, T[1]], close_time=[np.datetime64("NaT", "ns"), None]))
    assert o.open_time == [None, T[1]] and o.close_time == [None, None]


def utc_frame(pd, np, unit):
    times = pd.Series([pd.Timestamp("1969-12-31 23:59:59.123456789", tz="UTC"),
                       pd.Timestamp("2024-02-29 12:00:00.000001999", tz="UTC"), pd.NaT],
                      dtype=f"datetime64[{unit}, UTC]")
    return pd.DataFrame({"open_time": times, "close": np.array([1.5, -0.0, np.nan]),
                         "volume": np.arange(3.0)})


@pytest.mark.parametrize("unit", ["ns", "us", "ms", "s"])
def test_numpy_backed_columns_read_as_their_elements_convert(unit):
    pd = pytest.importorskip("pandas")
    np = pytest.importorskip("numpy")
    df = utc_frame(pd, np, unit)
    fast = Ohlcv.from_pandas(df)
    slow = Ohlcv.from_pandas(frame(**{name: list(df[name]) for name in df.columns}))
    assert [str(b) for b in fast.bars] == [str(b) for b in slow.bars]
    # A strided float column reads the same as a contiguous one.
    strided = Ohlcv.from_pandas(frame(close=np.arange(12.0)[::4]))
    assert strided.close == [0.0, 4.0, 8.0]


# Columns of every kind side by side, arrays among them copied as they are read, at lengths
# around the runs of 256 bars in which the bars are written.
MIXED_COLUMNS = {
    "arrays and zoned series": lambda pd, np, n: dict(
        open_time=pd.Series(pd.date_range("2024-01-01", periods=n, freq="min", tz="UTC")).where(
            np.arange(n) % 7 != 3),
        close_time=pd.Series(pd.date_range("2024-01-01 00:01", periods=n, freq="min", tz="UTC")
                             .as_unit("s")),
        open=np.linspace(1.0, 2.0, n), high=pd.Series(np.linspace(2.0, 3.0, n)),
        low=np.linspace(0.0, 1.0, 2 * n)[::2], close=np.arange(n)[::-1] / 3.0, volume=np.ones(n)),
    "arrays beside lists": lambda pd, np, n: dict(
        time=pd.Series(pd.date_range("1969-12-31 23:00", periods=n, freq="s", tz="UTC").as_unit("ms")),
        open=[float(i) for i in range(n)], high=np.arange(n, dtype=float),
        close=np.full(n, np.nan), volume=np.arange(n, dtype=np.float32)),
    "converted times beside array prices": lambda pd, np, n: dict(
        open_time=[dt.datetime(2024, 1, 1, tzinfo=UTC) + dt.timedelta(hours=i) for i in range(n)],
        low=np.arange(n, dtype=float) - 0.5),
}


@pytest.mark.parametrize("n", [1, 255, 256, 257, 700])
@pytest.mark.parametrize("make", MIXED_COLUMNS.values(), ids=MIXED_COLUMNS.keys())
def test_columns_of_every_kind_give_the_bars_of_their_elements(make, n):
    pd = pytest.importorskip("pandas")
    np = pytest.importorskip("numpy")
    columns = make(pd, np, n)
    fast = Ohlcv.from_pandas(frame(**columns))
    slow = Ohlcv.from_pandas(frame(**{name: list(c) for name, c in columns.items()}))
    assert len(fast) == n
    assert [str(b) for b in fast.bars] == [str(b) for b in slow.bars]


@pytest.mark.parametrize(
    "columns, named",
    [(lambda np: dict(open_time=[None] * 300, open=np.zeros(299), close=np.zeros(300)), "open"),
     (lambda np: dict(open=np.zeros(300), close=np.zeros(299), volume=np.zeros(300)), "close"),
     (lambda np: dict(open=np.zeros(299), high=[0.0] * 300), "high")],
    ids=["an array shorter than a time list", "an array shorter than the first array",
         "a list longer than an array"],
)
def test_arrays_of_another_length_are_named_as_lists_are(columns, named):
    np = pytest.importorskip("numpy")
    with pytest.raises(BaseException) as e:
        Ohlcv.from_pandas(frame(**columns(np)))
    assert str(internal_failure(e)).startswith(f"column `{named}` has ")


@pytest.mark.parametrize(
    "tz, error, text",
    [(None, TypeError, "non-None tzinfo"), ("Europe/Paris", ValueError, "timezone.utc")],
    ids=["a naive column", "a column in another zone"],
)
def test_zoned_columns_other_than_utc_still_fail(tz, error, text):
    pd = pytest.importorskip("pandas")
    df = pd.DataFrame({"open_time": pd.date_range("2024-01-01", periods=3, freq="min", tz=tz)})
    with pytest.raises(error, match=text):
        Ohlcv.from_pandas(df)


def test_datetime64_columns_at_the_ends_of_the_datetime_range():
    pd = pytest.importorskip("pandas")
    np = pytest.importorskip("numpy")
    ends = np.array(["9999-12-31T23:59:59", "0001-01-01T00:00:00", "NaT"], dtype="datetime64[s]")
    o = Ohlcv.from_pandas(pd.DataFrame({"open_time": pd.Series(ends).dt.tz_localize("UTC")}))
    assert o.open_time == [dt.datetime(9999, 12, 31, 23, 59, 59, tzinfo=UTC),
                           dt.datetime(1, 1, 1, tzinfo=UTC), None]
    # A time beyond the range fails as its element does when converted alone.
    beyond = np.array(["2024-01-01T00:00:00", "10000-01-01T00:00:00"], dtype="datetime64[s]")
    with pytest.raises(ValueError, match="year 10000 is out of range"):
        Ohlcv.from_pandas(pd.DataFrame({"open_time": pd.Series(beyond).dt.tz_localize("UTC")}))


def test_a_float_column_in_the_other_byte_order_reads_its_values():
    pd = pytest.importorskip("pandas")
    np = pytest.importorskip("numpy")
    other = ">f8" if sys.byteorder == "little" else "<f8"
    o = Ohlcv.from_pandas(pd.DataFrame({"close": np.array([1.5, -2.25, np.nan]).astype(other)}))
    assert o.close[:2] == [1.5, -2.25] and math.isnan(o.close[2])


@pytest.mark.parametrize("collector_enabled", [True, False], ids=["collector on", "collector off"])
def test_a_column_longer_than_memory_holds_is_a_memory_error(collector_enabled):
    np = pytest.importorskip("numpy")
    # 2**59 bars are more than a vector of bars can hold at all, not only more than there is.
    huge = np.broadcast_to(1.0, (2**59,))
    was_enabled = gc.isenabled()
    (gc.enable if collector_enabled else gc.disable)()
    try:
        with pytest.raises(MemoryError):
            Ohlcv.from_pandas(frame(close=huge))
        assert gc.isenabled() == collector_enabled
    finally:
        (gc.enable if was_enabled else gc.disable)()


@pytest.mark.parametrize(
    "blocked", [None, types.ModuleType("pandas")],
    ids=["pandas and numpy blocked by None", "stand-in modules without their classes"],
)
def test_from_pandas_needs_neither_pandas_nor_numpy(monkeypatch, blocked):
    monkeypatch.setitem(sys.modules, "pandas", blocked)
    monkeypatch.setitem(sys.modules, "numpy", blocked)
    o = Ohlcv.from_pandas(frame(open_time=[T[0], None], close=[1.0, 2.0]))
    assert o.open_time == [T[0], None] and o.close == [1.0, 2.0]
    with pytest.raises(TypeError):
        Ohlcv.from_pandas(frame(open_time=[T[0], "noon"]))


# --- Numpy memory is used only while no Python code can run ----------------------------------
# Each case runs in a child process, where a read of freed memory crashes (the columns are large
# enough to be unmapped when freed) or, under the sanitizers, is reported.

HOSTILE_PRELUDE = """
import datetime as dt, sys, types
import numpy as np, pandas as pd
from vurek_core import Ohlcv
N = 100_000
UTC = dt.timezone.utc
FIRST_DAY = dt.datetime(2024, 1, 1, tzinfo=UTC)
"""

# Each frame's columns are changed by Python code that runs after they were read; the store must
# hold the values they had when read.
LATER_CODE_CASES = {
    "a later property resizes an earlier column": """
        class Frame:
            open = np.arange(N, dtype=float)
            @property
            def high(self):
                self.open.resize(1, refcheck=False)  # frees the memory `open` was read from
                return None
        print(Ohlcv.from_pandas(Frame()).open == [float(i) for i in range(N)])
    """,
    "a time column's property writes into a float column": """
        class Frame:
            close = np.arange(N, dtype=float)
            @property
            def open_time(self):
                self.close[:] = -7.0
                return None
        print(Ohlcv.from_pandas(Frame()).close == [float(i) for i in range(N)])
    """,
    "a datetime subclass resizes a float column while the times convert": """
        close = np.arange(N, dtype=float)
        class Day(dt.datetime):
            @property
            def year(self):
                close.resize(1, refcheck=False)
                return dt.datetime.year.__get__(self)
        store = Ohlcv.from_pandas(types.SimpleNamespace(close=close, open_time=[Day(2024, 1, 1, tzinfo=UTC)] * N))
        print(store.close == [float(i) for i in range(N)])
    """,
    "a later property writes times past the year 9999 into a checked datetime64 column": """
        times = pd.Series(pd.date_range(FIRST_DAY, periods=N, freq="min").as_unit("s"))
        class Frame:
            open_time = times
            @property
            def close_time(self):
                raw = times.dt.tz_convert(None).to_numpy()  # the same memory
                raw.flags.writeable = True
                raw.view("int64")[:] = 400_000_000_000  # the year 14645
                return None
        store = Ohlcv.from_pandas(Frame())
        print(store[0].open_time == FIRST_DAY
              and store[N - 1].open_time == FIRST_DAY + dt.timedelta(minutes=N - 1))
    """,
}


@pytest.mark.parametrize("code", LATER_CODE_CASES.values(), ids=LATER_CODE_CASES.keys())
def test_from_pandas_keeps_the_values_each_column_held_when_it_was_read(code):
    pytest.importorskip("pandas")
    assert run_in_child(HOSTILE_PRELUDE + textwrap.dedent(code)) == ["True"]


def extreme_times(np, unit):
    """Times at and beyond the ends of the range a `datetime` holds, and the int64 extremes."""
    low, high = np.iinfo(np.int64).min, np.iinfo(np.int64).max
    ends = np.array(["0001-01-01", "9999-12-31T23:59:59.999999", "0000-12-31T23:59:59",
                     "10000-01-01"], dtype=f"datetime64[{unit}]").astype(np.int64)
    return [low, low + 1, low + 2, high, high - 1, 0, *ends]


@pytest.mark.parametrize("unit", ["ns", "us", "ms", "s"])
def test_datetime64_columns_give_the_values_and_errors_of_their_elements(unit):
    pd = pytest.importorskip("pandas")
    np = pytest.importorskip("numpy")

    def outcome(column):
        try:
            return [str(t) for t in Ohlcv.from_pandas(frame(open_time=column)).open_time]
        except (ValueError, OverflowError, TypeError) as e:
            return type(e).__name__, str(e)

    for value in extreme_times(np, unit):
        raw = np.array([0, value], dtype=np.int64).view(f"datetime64[{unit}]")
        column = pd.Series(raw).dt.tz_localize("UTC")
        assert outcome(column) == outcome(list(column)), value


# Replacements of numpy.empty that give something other than numpy's own writable, contiguous,
# one-dimensional array of the asked type and length, or that give such arrays and keep a way to
# them: a view over one block for all arrays of a kind, or a reference to each.
NOT_AS_ASKED = {
    "views over one block": "lambda empty, n, dtype: BLOCKS.setdefault(dtype, empty(n, dtype))[:]",
    "arrays it keeps": "lambda empty, n, dtype: KEPT.append(empty(n, dtype)) or KEPT[-1]",
    "arrays it keeps weakly": "lambda empty, n, dtype: (a := empty(n, dtype), KEPT.append(weakref.ref(a)))[0]",
    "one element": "lambda empty, n, dtype: empty(1, dtype)",
    "read-only": "lambda empty, n, dtype: np.frombuffer(bytes(8 * n), dtype=dtype)",
    "strided": "lambda empty, n, dtype: empty(2 * n, dtype)[::2]",
    "another type": "lambda empty, n, dtype: empty(n, 'float32')",
    "two dimensions": "lambda empty, n, dtype: empty((n, 1), dtype)",
    "a subclass": "lambda empty, n, dtype: empty(n, dtype).view(np.ma.MaskedArray)",
    "an object with a made-up address": """lambda empty, n, dtype: types.SimpleNamespace(
        __array_interface__={"shape": (n,), "typestr": "<f8", "data": (16, False), "strides": None})""",
}


@pytest.mark.parametrize("make", NOT_AS_ASKED.values(), ids=NOT_AS_ASKED.keys())
@pytest.mark.parametrize("where", ["numpy.empty", "a stand-in numpy module"])
def test_to_pandas_writes_only_into_numpy_arrays_made_as_asked(make, where):
    pytest.importorskip("pandas")
    code = HOSTILE_PRELUDE + textwrap.dedent(f"""
        sys.path.insert(0, {__file__.rsplit("/", 1)[0]!r})
        from test_pandas import edge_bars, listed_frame, recording_data_frame
        store = Ohlcv.from_bars(edge_bars() * 1000)
        store.to_pandas()  # what pandas is asked once per process is asked now
        real_empty, made = np.empty, []
        import weakref
        KEPT, BLOCKS = [], {{}}

        def empty(*args, **kwargs):  # the replacement for the seven arrays of the call
            made.append(None)
            return (MAKE)(real_empty, *args) if len(made) <= 7 else real_empty(*args, **kwargs)

        stand_in = types.ModuleType("numpy")
        stand_in.__getattr__ = lambda name: getattr(np, name)
        stand_in.empty = empty
        if {where!r} == "numpy.empty":
            np.empty = empty
        else:
            sys.modules["numpy"] = stand_in
        seen, real_frame = [], pd.DataFrame
        pd.DataFrame = recording_data_frame(real_frame, seen)
        df = store.to_pandas()
        sys.modules["numpy"], np.empty, pd.DataFrame = np, real_empty, real_frame
        pd.testing.assert_frame_equal(df, listed_frame(pd, store), check_exact=True)
        print(seen)
    """).replace("MAKE", make)
    assert run_in_child(code) == [str([LISTS])]


# to_pandas checks its arrays and then writes through their addresses: no caller's code may run
# in between, nor inside numpy's interface getter. The getter of a structured array calls a
# Python function of numpy's, replaced here by one that notes the call and, once a stand-in
# `_weakref` has made the second array structured, moves the memory of the first. Neither the
# function nor the stand-in runs, and the frame is that of the lists.
GETTER_RUNS_CODE = {
    "numpy.empty gives structured arrays": """
        store.to_pandas()  # what pandas is asked once per process is asked now
        real_empty, made = np.empty, []
        def empty(*args, **kwargs):  # the seven arrays of the call, not pandas' own
            made.append(None)
            if len(made) > 7:
                return real_empty(*args, **kwargs)
            n, dtype = args
            return real_empty(n, [("a", dtype)])
        np.empty = empty
    """,
    "a stand-in _weakref makes an array structured": """
        import _weakref
        def getweakrefcount(array):
            calls.append("_weakref")
            KEPT.append(array)
            if len(KEPT) == 7:
                KEPT[1].dtype = [("a", KEPT[1].dtype)]
            return _weakref.getweakrefcount(array)
        sys.modules["_weakref"] = types.SimpleNamespace(getweakrefcount=getweakrefcount)
    """,
}


@pytest.mark.parametrize("setup", GETTER_RUNS_CODE.values(), ids=GETTER_RUNS_CODE.keys())
def test_no_code_runs_between_the_checks_of_to_pandas_and_its_writes(setup):
    pytest.importorskip("pandas")
    code = HOSTILE_PRELUDE + textwrap.dedent("""
        sys.path.insert(0, DIR)
        from test_pandas import edge_bars, listed_frame
        try:
            import numpy._core._internal as internal
        except ImportError:  # numpy before 2
            import numpy.core._internal as internal
        store = Ohlcv.from_bars(edge_bars() * 10_000)  # 320 kB a column, unmapped when freed
        expected = listed_frame(pd, store)
        real_descr, calls, KEPT = internal._array_descr, [], []

        def descr(d):
            calls.append("getter")
            if KEPT:
                KEPT[0].resize(64 * len(KEPT[0]), refcheck=False)
                KEPT[0].resize(len(KEPT[0]) // 64, refcheck=False)
                KEPT[1].dtype = KEPT[1].dtype["a"]
                KEPT.clear()
            return real_descr(d)

        internal._array_descr = descr
    """).replace("DIR", repr(__file__.rsplit("/", 1)[0])) + textwrap.dedent(setup) + textwrap.dedent("""
        df = store.to_pandas()
        pd.testing.assert_frame_equal(df, expected, check_exact=True)
        print(calls)
    """)
    assert run_in_child(code) == ["[]"]
