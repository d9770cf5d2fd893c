import datetime as dt
import random

import pytest

from vurek_core import Ctx, Ohlcv, OhlcvBar

UTC = dt.timezone.utc


def at(hour):
    return dt.datetime(2024, 1, 1, hour, tzinfo=UTC)


def store(times, closes=None):
    closes = closes or list(range(len(times)))
    return Ohlcv.from_bars([OhlcvBar(open_time=t, close=float(c)) for t, c in zip(times, closes)])


@pytest.mark.parametrize(
    "ascending, expected", [(True, [None, at(1), at(2)]), (False, [at(2), at(1), None])],
    ids=["ascending puts absent times first", "descending puts them last"],
)
def test_sort_orders_by_open_time(ascending, expected):
    o = store([at(2), None, at(1)])
    assert o.sort(ascending) is None
    assert o.open_time == expected


@pytest.mark.parametrize("n", [0, 1], ids=["empty store", "one bar"])
def test_tiny_stores_are_left_alone(n):
    o = store([at(1)] * n)
    o.sort(True)
    assert len(o) == n


@pytest.mark.parametrize("ascending", [True, False], ids=["ascending", "descending"])
def test_small_stores_keep_equal_times_in_stored_order(ascending):
    times = [at(3), at(1), at(3), at(2), at(1)] * 4  # 20 bars
    o = store(times)
    o.sort(ascending)
    keyed = list(zip(o.open_time, o.close))
    expected = sorted(zip(times, map(float, range(20))), key=lambda p: p[0], reverse=not ascending)
    # sorted(reverse=True) keeps equal keys in their original order too
    assert keyed == expected


@pytest.mark.parametrize("n", [21, 1000], ids=["just past the small size", "a thousand bars"])
def test_large_stores_sort_fully_and_keep_every_bar(n):
    rng = random.Random(n)
    times = [at(rng.randrange(24)) if rng.random() > 0.1 else None for _ in range(n)]
    o = store(times)
    o.sort(False)
    key = lambda t: (t is not None, t or at(0))
    assert [key(t) for t in o.open_time] == sorted(map(key, times), reverse=True)
    assert sorted(o.close) == [float(i) for i in range(n)]


def test_decreasing_bars_sorted_ascending_end_reversed():
    o = store([at(h) for h in range(23, 0, -1)])
    o.sort(True)
    assert o.close == [float(i) for i in range(22, -1, -1)]


def test_a_ctx_on_the_store_reads_the_new_order_at_its_index():
    o = store([at(1), at(5), at(3)])
    ctx = Ctx(o)
    ctx.next()
    o.sort(False)
    assert ctx.bar_index == 0 and ctx.bar.open_time == at(5)


@pytest.mark.parametrize(
    "args, text", [((), "ascending"), ((1,), "argument 'ascending'"), ((None,), "argument 'ascending'")],
    ids=["missing", "an int is no bool", "None is no bool"],
)
def test_sort_refusals_leave_the_bars_untouched(args, text):
    o = store([at(2), at(1)])
    with pytest.raises(TypeError, match=text):
        o.sort(*args)
    assert o.open_time == [at(2), at(1)]


def test_sort_keyword_and_numpy_bool():
    np = pytest.importorskip("numpy")
    o = store([at(2), at(1)])
    o.sort(ascending=np.True_)
    assert o.open_time == [at(1), at(2)]


@pytest.mark.parametrize(
    "years", [range(2000, 2010), range(1, 10000, 7)],
    ids=["times within a few years", "times spanning more than 584 years"],
)
@pytest.mark.parametrize("ascending", [True, False], ids=["ascending", "descending"])
def test_large_stores_move_whole_bars(years, ascending):
    rng = random.Random(len(years))
    stamps = [dt.datetime(rng.choice(years), rng.randrange(1, 13), rng.randrange(1, 29),
                          microsecond=i, tzinfo=UTC) for i in range(3000)]
    bars = [OhlcvBar(open_time=t, close_time=t, open=float(i), close=float(t.microsecond))
            for i, t in enumerate(stamps)]
    o = Ohlcv.from_bars(bars)
    o.sort(ascending)
    assert o.open_time == sorted(stamps, reverse=not ascending)
    assert o.close_time == o.open_time
    assert [b.close for b in o.bars] == [float(t.microsecond) for t in o.open_time]
    assert [b.open for b in o.bars] == o.close
