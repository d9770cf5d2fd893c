import datetime as dt

import pytest

from conftest import internal_failure
from vurek_core import Timeframe

UNITS = ["Years", "Months", "Weeks", "Days", "Hours", "Minutes", "Seconds", "Ticks", "Ranges"]
LETTERS = ["Y", "M", "W", "D", "h", "m", "s", "T", "R"]


def unit_of(tf):
    found = [u for u in UNITS if getattr(tf, u.lower()) is not None]
    return (found[0], getattr(tf, found[0].lower())) if found else ("Unknown", None)


@pytest.mark.parametrize("unit, letter", list(zip(UNITS, LETTERS)))
def test_text_forms_and_round_trip(unit, letter):
    tf = getattr(Timeframe, unit)(15)
    assert str(tf) == f"15{letter}"
    assert repr(tf) == f"{unit}(15)"
    assert unit_of(Timeframe.from_str(str(tf))) == (unit, 15)
    assert tf.unknown is False


def test_unknown():
    u = Timeframe.Unknown()
    assert str(u) == "?" and repr(u) == "Unknown" and u.unknown is True
    assert unit_of(u) == ("Unknown", None)
    for text in ["", "?"]:
        assert Timeframe.from_str(text).unknown


@pytest.mark.parametrize(
    "text, expected",
    [
        ("4h", ("Hours", 4)), ("h4", ("Hours", 4)), ("0h4", ("Hours", 4)), ("1h30", ("Hours", 130)),
        ("m5", ("Minutes", 5)), ("0s", ("Seconds", 0)), ("007D", ("Days", 7)),
        ("18446744073709551615s", ("Seconds", 2**64 - 1)),
        ("1 D", ("Unknown", None)), ("+1D", ("Unknown", None)), ("1d", ("Unknown", None)),
        ("1H", ("Unknown", None)), ("D", ("Unknown", None)), ("99999999999999999999Y", ("Unknown", None)),
        ("1½D", ("Unknown", None)), ("١D", ("Unknown", None)), ("1DD", ("Unknown", None)),
        ("1é", ("Unknown", None)), ("12", ("Unknown", None)),
        ("1\ud800", ("Unknown", None)), ("\udcff5m", ("Unknown", None)),
    ],
)
def test_parsing(text, expected):
    assert unit_of(Timeframe.from_str(text)) == expected


def test_from_str_refuses_non_text():
    with pytest.raises(TypeError, match="^argument 'timeframe': "):
        Timeframe.from_str(5)


def test_objects_compare_by_identity():
    a = Timeframe.Days(1)
    assert a == a and a != Timeframe.Days(1)


@pytest.mark.parametrize(
    "make, expected",
    [
        (lambda: Timeframe.Months(1), dt.timedelta(days=30)),
        (lambda: Timeframe.Years(1), dt.timedelta(days=365)),
        (lambda: Timeframe.Weeks(2), dt.timedelta(days=14)),
        (lambda: Timeframe.Days(0), dt.timedelta(0)),
        (lambda: Timeframe.Days(999999999), dt.timedelta(days=999999999)),
        (lambda: Timeframe.Hours(2), dt.timedelta(hours=2)),
        (lambda: Timeframe.Minutes(90), dt.timedelta(minutes=90)),
        (lambda: Timeframe.Seconds(59), dt.timedelta(seconds=59)),
    ],
    ids=["a month is 30 days", "a year is 365 days", "two weeks", "zero count",
         "largest timedelta", "hours", "minutes", "seconds"],
)
def test_duration(make, expected):
    assert make().duration == expected


@pytest.mark.parametrize(
    "make",
    [lambda: Timeframe.Ticks(5), lambda: Timeframe.Ranges(5), Timeframe.Unknown],
    ids=["ticks", "ranges", "unknown"],
)
def test_timeframes_without_length_have_no_duration(make):
    with pytest.raises(ValueError, match="^Invalid timeframe$"):
        make().duration


@pytest.mark.parametrize(
    "make, unit",
    [(lambda: Timeframe.Seconds(2**64 - 1), "seconds"), (lambda: Timeframe.Years(2**62), "days"),
     (lambda: Timeframe.Weeks(2**60), "weeks")],
    ids=["seconds beyond the range", "years whose day count passes 2^64", "weeks"],
)
def test_duration_beyond_the_range_is_an_internal_failure(make, unit):
    with pytest.raises(BaseException) as excinfo:
        make().duration
    text = str(internal_failure(excinfo))
    assert unit in text and "out of bounds" in text


def test_duration_beyond_timedelta_is_overflow():
    with pytest.raises(OverflowError):
        Timeframe.Days(1000000000).duration


@pytest.mark.parametrize(
    "duration, expected",
    [
        (dt.timedelta(days=400), ("Years", 1)), (dt.timedelta(days=364), ("Months", 12)),
        (dt.timedelta(days=59), ("Months", 1)), (dt.timedelta(days=29), ("Weeks", 4)),
        (dt.timedelta(days=13), ("Weeks", 1)), (dt.timedelta(hours=36), ("Days", 1)),
        (dt.timedelta(minutes=90), ("Hours", 1)), (dt.timedelta(seconds=59.9), ("Seconds", 59)),
        (Timeframe.Hours(24).duration, ("Days", 1)), (Timeframe.Months(1).duration, ("Months", 1)),
    ],
)
def test_from_duration_takes_the_largest_whole_unit(duration, expected):
    assert unit_of(Timeframe.from_duration(duration)) == expected


@pytest.mark.parametrize(
    "duration",
    [dt.timedelta(seconds=0.5), dt.timedelta(0), dt.timedelta(days=-1), dt.timedelta(days=-400),
     dt.timedelta(microseconds=-1)],
)
def test_from_duration_refuses_less_than_a_second(duration):
    with pytest.raises(ValueError, match="^Invalid duration$"):
        Timeframe.from_duration(duration)


def test_from_duration_refuses_non_timedelta():
    with pytest.raises(TypeError, match="^argument 'duration': "):
        Timeframe.from_duration(5)


def test_static_method_documentation():
    assert Timeframe.from_str.__text_signature__ == "(timeframe)"
    assert Timeframe.Days.__text_signature__ == "(value)"
    assert Timeframe.Unknown.__text_signature__ == "()"
