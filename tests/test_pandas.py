import datetime as dt
import math
import sys
import types

import pytest

from conftest import internal_failure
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


# --- A frame stays aligned, and comes back ---------------------------------------------------


def test_a_finaliser_changing_the_store_during_to_pandas_cannot_misalign_the_columns():
    pytest.importorskip("pandas")
    import gc

    bars = [OhlcvBar(T[0] + dt.timedelta(minutes=i), None, i, i, i, float(i), 1.0) for i in range(50)]
    store = Ohlcv.from_bars(bars)
    other = store.ref()

    class Reverser:
        # A cycle whose finaliser reverses the store and leaves the next cycle behind, so every
        # collection while the columns convert changes the bars again.
        def __init__(self, rounds):
            self.rounds, self.me = rounds, self

        def __del__(self):
            other.reverse()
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
