import datetime as dt
import math

import pytest

from conftest import internal_failure
from vurek_core import Ohlcv, OhlcvBar, Timeframe as TF

UTC = dt.timezone.utc


def d(*args):
    return dt.datetime(*args, tzinfo=UTC)


def bar(open_time, value, close_time=None, volume=1.0):
    return OhlcvBar(open_time, close_time, value, value + 1, value - 1, value + 0.5, volume)


def store(*bars):
    return Ohlcv.from_bars(list(bars))


def fails(call):
    with pytest.raises(BaseException) as e:
        call()
    return str(internal_failure(e))


@pytest.mark.parametrize(
    "tf, align",
    [(TF.Ticks(3), False), (TF.Ranges(2), True), (TF.Days(1), False), (TF.Days(0), True), (TF.Weeks(2), True),
     (TF.Unknown(), True)],
    ids=["ticks", "ranges with align", "by duration", "calendar with count zero", "calendar weeks",
         "unknown aligned"],
)
def test_empty_store_resamples_to_an_empty_store_with_the_timeframe(tf, align):
    out = Ohlcv().resample(tf, align)
    assert len(out) == 0 and repr(out.timeframe) == repr(tf)


def test_unknown_by_duration_fails_even_when_empty():
    assert "Unknown timeframe" in fails(lambda: Ohlcv().resample(TF.Unknown(), False))


@pytest.fixture
def seven():
    return store(*[bar(d(2024, 1, 1, h), float(h), d(2024, 1, 1, h, 30)) for h in range(7)])


@pytest.mark.parametrize("count", [0, 1], ids=["count zero copies", "count one copies"])
def test_ticks_zero_and_one_copy_the_bars(seven, count):
    out = seven.resample(TF.Ticks(count), False)
    assert [str(b) for b in out.bars] == [str(b) for b in seven.bars]


def test_ticks_group_consecutive_bars_and_keep_a_short_last_group(seven):
    out = seven.resample(TF.Ticks(3), True)
    assert out.open == [0.0, 3.0, 6.0]
    assert out.close == [2.5, 5.5, 6.5] and out.high == [3.0, 6.0, 7.0] and out.low == [-1.0, 2.0, 5.0]
    assert out.volume == [3.0, 3.0, 1.0] and str(out.timeframe) == "3T"
    assert len(seven) == 7


def test_by_count_places_bars_without_times_by_the_merge_rule():
    out = store(bar(d(2024, 1, 1), 1.0), bar(None, 2.0), bar(None, 3.0)).resample(TF.Ticks(3), False)
    assert out[0].open_time is None and out[0].open == 2.0


@pytest.mark.parametrize(
    "times, groups",
    [([(10, 0), (10, 30), (11, 0)], [(10, 0), (11, 0)]), ([(10, 15), (11, 20)], [(10, 15), (11, 20)]),
     ([(10, 15), (11, 10)], [(10, 15)])],
    ids=["a bar at the window end opens a new window", "windows follow the data, not the clock",
         "a bar inside the window joins it"],
)
def test_by_duration_windows_start_at_the_opening_bar(times, groups):
    o = store(*[bar(d(2024, 1, 1, h, m), float(i)) for i, (h, m) in enumerate(times)])
    assert o.resample(TF.Hours(1), False).open_time == [d(2024, 1, 1, h, m) for h, m in groups]


def test_by_duration_an_earlier_bar_joins_its_group_and_becomes_its_open():
    o = store(bar(d(2024, 1, 1, 10), 1.0), bar(d(2024, 1, 1, 9), 2.0), bar(d(2024, 1, 1, 10, 59), 3.0))
    out = o.resample(TF.Hours(1), False)
    assert out.open_time == [d(2024, 1, 1, 9)] and out.open == [2.0]


def test_by_duration_count_zero_gives_each_ascending_bar_its_own_group(seven):
    assert len(seven.resample(TF.Minutes(0), False)) == 7


@pytest.mark.parametrize(
    "o, tf, text",
    [(store(bar(d(2024, 1, 1), 1.0), bar(None, 2.0)), TF.Hours(1), "Bar must have an open time"),
     (store(bar(None, 1.0)), TF.Hours(1), "Bar must have an open time"),
     (store(bar(d(2024, 1, 1), 1.0), bar(d(2024, 1, 2), 2.0)), TF.Years(10**6), "overflow"),
     (store(bar(d(2024, 1, 1), 1.0)), TF.Seconds(2**64 - 1), "out of bounds")],
    ids=["a bar without an open time", "a lone bar without an open time", "a window end beyond the date range",
         "a duration beyond its range"],
)
def test_by_duration_failures(o, tf, text):
    before = [str(b) for b in o.bars]
    assert text in fails(lambda: o.resample(tf, False))
    assert [str(b) for b in o.bars] == before


def test_calendar_days_open_at_midnight_and_close_a_day_later():
    out = store(bar(d(2024, 3, 1, 9), 1.0, d(2024, 3, 1, 10)), bar(d(2024, 3, 1, 17), 2.0, d(2024, 3, 1, 18)))
    out = out.resample(TF.Days(1), True)
    assert out.open_time == [d(2024, 3, 1)] and out.close_time == [d(2024, 3, 2)]
    assert out.open == [1.0] and out.close == [2.5]


@pytest.mark.parametrize(
    "tf, when, key",
    [(TF.Days(2), d(1970, 1, 2), d(1970, 1, 1)), (TF.Days(2), d(1969, 12, 31), d(1969, 12, 30)),
     (TF.Weeks(1), d(2024, 3, 10, 23), d(2024, 3, 4)), (TF.Weeks(2), d(1970, 1, 12), d(1970, 1, 5)),
     (TF.Weeks(2), d(1970, 1, 19), d(1970, 1, 19)), (TF.Weeks(1), d(1970, 1, 1), d(1969, 12, 29)),
     (TF.Months(3), d(2024, 3, 31), d(2024, 1, 1)), (TF.Months(3), d(1969, 12, 5), d(1969, 10, 1)),
     (TF.Years(2), d(1969, 6, 1), d(1968, 1, 1)), (TF.Years(2), d(1971, 6, 1), d(1970, 1, 1)),
     (TF.Hours(5), d(2024, 1, 1, 23, 59), d(2024, 1, 1, 20)), (TF.Hours(24), d(2024, 1, 1, 23), d(2024, 1, 1)),
     (TF.Minutes(15), d(2024, 1, 1, 10, 44, 59, 999999), d(2024, 1, 1, 10, 30)),
     (TF.Seconds(10), d(2024, 1, 1, 10, 0, 19, 5), d(2024, 1, 1, 10, 0, 10)),
     (TF.Minutes(90), d(2024, 1, 1, 10, 59), d(2024, 1, 1, 10)),
     (TF.Unknown(), d(2024, 1, 1, 10, 0, 1, 5), d(2024, 1, 1, 10, 0, 1, 5))],
    ids=["two days from the epoch", "two days before the epoch", "a sunday belongs to its monday",
         "second week of a two-week bucket", "third week opens the next bucket", "the epoch's week",
         "quarter of march", "quarter of december 1969", "two years before the epoch", "two years from the epoch",
         "hours restart at midnight", "24 hours give one bucket per day", "fifteen minutes drop the fraction",
         "ten seconds", "minutes beyond an hour give one bucket per hour", "unknown keeps the open time"],
)
def test_calendar_bucket_keys(tf, when, key):
    assert store(bar(when, 1.0)).resample(tf, True).open_time == [key]


def test_calendar_hours_close_from_the_key_even_past_midnight():
    out = store(bar(d(2024, 1, 1, 21), 1.0, d(2024, 1, 1, 22))).resample(TF.Hours(5), True)
    assert out.close_time == [d(2024, 1, 2, 1)]


def test_calendar_minutes_keep_the_merged_close_time():
    o = store(bar(d(2024, 1, 1, 10, 1), 1.0, d(2024, 1, 1, 10, 2)), bar(d(2024, 1, 1, 10, 7), 2.0, d(2024, 1, 1, 10, 8)))
    out = o.resample(TF.Minutes(15), True)
    assert out.open_time == [d(2024, 1, 1, 10)] and out.close_time == [d(2024, 1, 1, 10, 8)]


def test_calendar_runs_of_equal_keys_form_groups_in_stored_order():
    days = [d(2024, 1, 1, 1), d(2024, 1, 2, 1), d(2024, 1, 1, 5), d(2024, 1, 1, 6)]
    out = store(*[bar(t, float(i)) for i, t in enumerate(days)]).resample(TF.Days(1), True)
    assert out.open_time == [d(2024, 1, 1), d(2024, 1, 2), d(2024, 1, 1)] and out.open == [0.0, 1.0, 2.0]


def test_calendar_unknown_merges_only_equal_consecutive_open_times():
    t = d(2024, 1, 1, 1)
    out = store(bar(t, 1.0), bar(t, 2.0), bar(d(2024, 1, 1, 2), 3.0)).resample(TF.Unknown(), True)
    assert out.open == [1.0, 3.0] and out.volume == [2.0, 1.0] and str(out.timeframe) == "?"


def test_merge_ignores_nan_extremes_and_spreads_nan_volume():
    a = OhlcvBar(d(2024, 1, 1, 1), None, 1.0, math.nan, 5.0, 1.0, 1.0)
    b = OhlcvBar(d(2024, 1, 1, 2), None, 2.0, 7.0, math.nan, 2.0, math.nan)
    out = store(a, b).resample(TF.Days(1), True)
    assert out.high == [7.0] and out.low == [5.0] and math.isnan(out.volume[0])


@pytest.mark.parametrize(
    "o, tf, text",
    [(store(bar(d(2024, 1, 1), 1.0)), TF.Days(0), "divisor of zero"),
     (store(bar(None, 1.0)), TF.Days(1), "missing"),
     (store(bar(None, 1.0)), TF.Unknown(), "missing"),
     (store(bar(d(2024, 1, 1), 1.0)), TF.Days(2**64 - 1), "range"),
     (store(bar(d(1969, 6, 1), 1.0)), TF.Years(2**40), "range")],
    ids=["count zero with a bar", "a bar without an open time", "unknown and no open time",
         "a close time beyond the date range", "a key beyond the date range"],
)
def test_calendar_failures(o, tf, text):
    assert text in fails(lambda: o.resample(tf, True))


@pytest.mark.parametrize(
    "args, text",
    [(("1D", True), "argument 'timeframe'"), ((TF.Days(1), 1), "argument 'align_utc'"), ((TF.Days(1),), "align_utc")],
    ids=["timeframe must be a Timeframe", "align_utc must be a bool", "align_utc is required"],
)
def test_argument_refusals(seven, args, text):
    with pytest.raises(TypeError, match=text):
        seven.resample(*args)


def test_numpy_booleans_are_accepted(seven):
    np = pytest.importorskip("numpy")
    assert len(seven.resample(TF.Days(1), np.True_)) == 1


# Bars with open times only (the usual frame) close at the close of their last bar.
@pytest.mark.parametrize(
    "tf, align",
    [(TF.Hours(1), False), (TF.Hours(1), True), (TF.Ticks(60), False)],
    ids=["by duration", "calendar aligned", "by count"],
)
def test_bars_without_close_times_close_at_their_last_bar(tf, align):
    bars = [OhlcvBar(d(2024, 1, 1, 10) + dt.timedelta(minutes=i), None, i, i, i, 100.0 + i, 1.0)
            for i in range(120)]
    out = store(*bars).resample(tf, align)
    assert out.open == [0.0, 60.0] and out.close == [159.0, 219.0]


# Unsorted bars without close times: a bar takes the close when it opens no earlier than the
# group's open time so far (the earliest before it, or the bucket's start when aligned).
@pytest.mark.parametrize(
    "hours, tf, align, close",
    [((0, 2, 1), TF.Days(1), True, 3.0), ((1, 2, 0), TF.Days(1), True, 3.0),
     ((0, 2, 1), TF.Days(1), False, 3.0), ((1, 2, 0), TF.Days(1), False, 2.0),
     ((1, 2, 0), TF.Ticks(3), False, 2.0)],
    ids=["a day bucket, the last bar opening earlier than the one before",
         "a day bucket, the last bar opening earliest",
         "by duration, the last bar opening after the first",
         "by duration, the last bar opening before the group",
         "by count, the last bar opening before the group"],
)
def test_unsorted_bars_without_close_times_close_with_the_last_bar_not_before_the_group(
        hours, tf, align, close):
    bars = [OhlcvBar(d(2024, 1, 1, h), None, 1.0, 1.0, 1.0, float(k + 1), 1.0)
            for k, h in enumerate(hours)]
    assert store(*bars).resample(tf, align).close == [close]


@pytest.mark.parametrize(
    "when, tf, named",
    [(d(9999, 12, 31), TF.Days(1), "+10000-01-01T00:00:00Z"),
     (d(9999, 12, 31, 23), TF.Hours(1), "+10000-01-01T00:00:00Z"),
     (d(1, 1, 1), TF.Days(3), "0000-12-31T00:00:00Z"),
     (d(1, 6, 1), TF.Years(7), "-0004-01-01T00:00:00Z")],
    ids=["a daily close in the year 10000", "an hourly close in the year 10000",
         "a day key before year 1", "a year key before year 1"],
)
def test_resample_refuses_times_that_cannot_be_read_back(when, tf, named):
    text = fails(lambda: store(bar(when, 1.0, when)).resample(tf, True))
    assert named in text and "datetime range" in text
