import datetime as dt
import math
import warnings

import pytest

from vurek_core import OhlcvBar

UTC = dt.timezone.utc
T0 = dt.datetime(2024, 1, 2, 3, 4, 5, tzinfo=UTC)


def t(hours):
    return T0 + dt.timedelta(hours=hours)


def test_new_bar_has_absent_times_and_nan_prices():
    bar = OhlcvBar()
    assert bar.open_time is None and bar.close_time is None
    assert all(math.isnan(getattr(bar, f)) for f in ["open", "high", "low", "close", "volume"])
    assert str(bar) == repr(bar) == (
        "OhlcvBar { open_time: None, close_time: None, open: NaN, high: NaN, low: NaN, "
        "close: NaN, volume: NaN }"
    )


def test_positional_arguments_follow_the_field_order():
    bar = OhlcvBar(t(0), t(1), 1, 2, 0.5, 1.5, 10)
    assert (bar.open_time, bar.close_time) == (t(0), t(1))
    assert (bar.open, bar.high, bar.low, bar.close, bar.volume) == (1.0, 2.0, 0.5, 1.5, 10.0)


@pytest.mark.parametrize(
    "micro, text",
    [(0, "03:04:05Z"), (250000, "03:04:05.250Z"), (123456, "03:04:05.123456Z"), (1, "03:04:05.000001Z")],
    ids=["no fraction", "milliseconds", "microseconds", "one microsecond"],
)
def test_times_round_trip_and_print_with_the_shortest_fraction(micro, text):
    when = T0.replace(microsecond=micro)
    bar = OhlcvBar(open_time=when)
    assert bar.open_time == when and bar.open_time.tzinfo is UTC
    assert f"open_time: Some(2024-01-02T{text})" in str(bar)


@pytest.mark.parametrize(
    "when, text",
    [
        (dt.datetime.min.replace(tzinfo=UTC), "0001-01-01T00:00:00Z"),
        (dt.datetime.max.replace(tzinfo=UTC), "9999-12-31T23:59:59.999999Z"),
        (dt.datetime(1969, 12, 31, 23, 59, 59, tzinfo=UTC), "1969-12-31T23:59:59Z"),
    ],
    ids=["earliest datetime", "latest datetime", "before the epoch"],
)
def test_the_whole_datetime_range_is_kept(when, text):
    bar = OhlcvBar(close_time=when)
    assert bar.close_time == when
    assert f"Some({text})" in str(bar)


@pytest.mark.parametrize(
    "price, text",
    [
        (1.0, "1.0"), (100.0, "100.0"), (0.1, "0.1"), (-2.5, "-2.5"), (-0.0, "-0.0"), (0.0, "0.0"),
        (1e16, "1e16"), (1.5e16, "1.5e16"), (9999999999999998.0, "9999999999999998.0"),
        (0.0001, "0.0001"), (0.00001, "1e-5"), (0.000015, "1.5e-5"), (-1e-7, "-1e-7"),
        (float("inf"), "inf"), (float("-inf"), "-inf"), (float("nan"), "NaN"),
        (123456.789, "123456.789"), (5e-324, "5e-324"), (1.7976931348623157e308, "1.7976931348623157e308"),
    ],
)
def test_price_text(price, text):
    assert f"open: {text}," in str(OhlcvBar(open=price))


def test_setters_write_and_refuse_bad_values_without_change():
    bar = OhlcvBar(open=1, volume=2.5)
    assert (bar.open, bar.volume) == (1.0, 2.5)
    bar.close = 3
    bar.open_time = t(5)
    assert bar.close == 3.0 and bar.open_time == t(5)
    with pytest.raises(TypeError):
        bar.open = None
    with pytest.raises(ValueError, match="expected datetime.timezone.utc"):
        bar.open_time = dt.datetime(2024, 1, 1, tzinfo=dt.timezone(dt.timedelta(hours=2)))
    assert bar.open == 1.0 and bar.open_time == t(5)
    bar.open_time = None
    assert bar.open_time is None


class TestMerge:
    def test_earlier_open_and_later_close_win(self):
        a = OhlcvBar(t(1), t(2), open=10, high=12, low=9, close=11, volume=1)
        b = OhlcvBar(t(0), t(3), open=20, high=11, low=8, close=21, volume=2)
        m = a.merge(b)
        assert (m.open_time, m.open, m.close_time, m.close) == (t(0), 20.0, t(3), 21.0)
        assert (m.high, m.low, m.volume) == (12.0, 8.0, 3.0)

    def test_ties_keep_self(self):
        a = OhlcvBar(t(0), t(1), open=1, close=2)
        b = OhlcvBar(t(0), t(1), open=3, close=4)
        m = a.merge(b)
        assert (m.open, m.close) == (1.0, 2.0)

    def test_absent_open_time_counts_as_earliest(self):
        a = OhlcvBar(None, t(1), open=1)
        b = OhlcvBar(t(0), t(1), open=2)
        assert a.merge(b).open_time is None and a.merge(b).open == 1.0
        assert b.merge(a).open_time is None and b.merge(a).open == 1.0

    def test_present_close_time_beats_absent(self):
        a = OhlcvBar(close_time=None, close=1)
        b = OhlcvBar(close_time=t(0), close=2)
        assert a.merge(b).close_time == t(0) and a.merge(b).close == 2.0

    @pytest.mark.parametrize(
        "mine, theirs, high, low",
        [((math.nan, math.nan), (5, 1), 5.0, 1.0), ((5, 1), (math.nan, math.nan), 5.0, 1.0)],
        ids=["nan in self takes other", "nan in other never wins"],
    )
    def test_extremes_ignore_nan(self, mine, theirs, high, low):
        m = OhlcvBar(high=mine[0], low=mine[1]).merge(OhlcvBar(high=theirs[0], low=theirs[1]))
        assert (m.high, m.low) == (high, low)

    def test_volume_with_nan_is_nan(self):
        assert math.isnan(OhlcvBar(volume=1.0).merge(OhlcvBar()).volume)

    def test_inputs_are_unchanged(self):
        a, b = OhlcvBar(open=1, volume=1), OhlcvBar(open=2, volume=2)
        a.merge(b)
        assert (a.open, a.volume, b.open, b.volume) == (1.0, 1.0, 2.0, 2.0)


def test_to_dict_has_the_fixed_keys_in_order():
    d = OhlcvBar(t(0), None, 1, 2, 3, 4, 5).to_dict()
    assert list(d) == ["open_time", "close_time", "open", "high", "low", "close", "volume"]
    assert d["open_time"] == t(0) and d["close_time"] is None and d["volume"] == 5.0


class Attrs:
    open_time = T0
    close_time = None
    open, high, low, close, volume = 1, 2, 3, 4, 5


def test_from_dict_reads_attributes_of_any_object():
    bar = OhlcvBar.from_dict(Attrs())
    assert bar.open_time == T0 and bar.close_time is None and bar.volume == 5.0
    copy = OhlcvBar.from_dict(bar)
    assert copy is not bar and copy.to_dict() == bar.to_dict()


def test_from_dict_refuses_a_dict_and_none_prices():
    with pytest.raises(AttributeError):
        OhlcvBar.from_dict(OhlcvBar().to_dict())

    class NonePrice(Attrs):
        high = None

    with pytest.raises(TypeError) as excinfo:
        OhlcvBar.from_dict(NonePrice())
    assert not str(excinfo.value).startswith("argument")


# Without close times the close is the later opening bar's; `other` (later in stored order) wins
# ties and missing open times.
@pytest.mark.parametrize(
    "self_open, other_open, close",
    [(t(0), t(1), 2.0), (t(1), t(0), 1.0), (t(0), t(0), 2.0), (None, None, 2.0), (t(0), None, 2.0),
     (None, t(0), 2.0)],
    ids=["other opens later", "self opens later", "equal open times", "no open times",
         "other has no open time", "self has no open time"],
)
def test_merge_without_close_times_takes_the_later_opening_close(self_open, other_open, close):
    a = OhlcvBar(self_open, None, open=1, close=1)
    b = OhlcvBar(other_open, None, open=2, close=2)
    assert a.merge(b).close == close and a.merge(b).close_time is None
