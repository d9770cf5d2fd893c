import datetime as dt
import math

import pytest

from vurek_core import Ohlcv, OhlcvBar

UTC = dt.timezone.utc
T0 = dt.datetime(2024, 1, 1, tzinfo=UTC)
NAN = math.nan


def t(minutes, micro=0):
    return T0 + dt.timedelta(minutes=minutes, microseconds=micro)


def bar(open_time, close_time, price=1.0, volume=1.0):
    return OhlcvBar(open_time, close_time, price, price, price, price, volume)


def check(*bars):
    return Ohlcv.from_bars(list(bars)).sanity_check()


def test_empty_store():
    assert Ohlcv().sanity_check() == (False, ["ohlcv is empty", "ohlcv volume is all NaN"])


def test_a_sound_bar_passes():
    assert check(bar(t(0), t(1))) == (True, [])


@pytest.mark.parametrize(
    "bars, messages",
    [
        ([bar(None, None)], ["bar[0 | None | None]: close_time <= open_time"]),
        ([bar(t(0), t(1)), bar(t(0), t(1))],
         ["bar[1 | Some(2024-01-01T00:00:00Z) | Some(2024-01-01T00:01:00Z)]: open_time < prev_bar.close_time, "
          "close_time <= prev_bar.close_time, open_time <= prev_bar.open_time"]),
        ([bar(t(0), t(1)), bar(t(1), None)],
         ["bar[1 | Some(2024-01-01T00:01:00Z) | None]: close_time <= open_time, close_time <= prev_bar.close_time"]),
        ([bar(t(0), t(1)), bar(None, t(2))],
         ["bar[1 | None | Some(2024-01-01T00:02:00Z)]: open_time < prev_bar.close_time, "
          "open_time <= prev_bar.open_time"]),
        ([bar(None, None), bar(t(0), t(1))], ["bar[0 | None | None]: close_time <= open_time"]),
        ([bar(t(0), t(1), price=NAN)],
         ["bar[0 | Some(2024-01-01T00:00:00Z) | Some(2024-01-01T00:01:00Z)]: open is NaN, high is NaN, low is NaN, "
          "close is NaN"]),
        ([bar(t(0, 500000), t(1, 1))],
         []),
    ],
    ids=["absent times", "a repeated bar", "a missing close time", "a missing open time after a bar",
         "an absent previous time never blames the next bar", "NaN prices in field order", "fractions pass"],
)
def test_bar_messages(bars, messages):
    assert check(*bars) == (not messages, messages)


def test_fractions_are_written_with_three_or_six_digits():
    ok, messages = check(bar(t(0, 500000), t(0, 500000)), bar(t(1), t(0, 1)))
    assert messages[0].startswith("bar[0 | Some(2024-01-01T00:00:00.500Z) | Some(2024-01-01T00:00:00.500Z)]")
    assert "Some(2024-01-01T00:00:00.000001Z)]" in messages[1]


def test_volume_messages_depend_on_a_present_volume():
    all_nan = check(bar(t(0), t(1), volume=NAN), bar(t(1), t(2), volume=NAN))
    assert all_nan == (False, ["ohlcv volume is all NaN"])
    one = check(bar(t(0), t(1), volume=NAN), bar(t(1), t(2), volume=2.0), bar(t(2), t(3), volume=NAN))
    assert one[1] == [
        "bar[0 | Some(2024-01-01T00:00:00Z) | Some(2024-01-01T00:01:00Z)]: volume is NaN",
        "bar[2 | Some(2024-01-01T00:02:00Z) | Some(2024-01-01T00:03:00Z)]: volume is NaN",
    ]


def test_the_check_changes_nothing():
    o = Ohlcv.from_bars([bar(None, None)])
    o.sanity_check()
    assert len(o) == 1 and o[0].open_time is None
