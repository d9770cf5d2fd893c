"""Bars, contexts, seeded walks, comparisons, constants and argument builders shared by the
indicator tests."""
import datetime as dt
import math
import random
import re

import numpy as np
import pytest

import _lib
import vurek_core as vc

NAN = float("nan")
INF = float("inf")
HUGE = 2**62  # a length far beyond any history
I64_MAX = 2**63 - 1
I64_MIN = -(2**63)
UTC = dt.timezone.utc
T0 = dt.datetime(2024, 1, 1, tzinfo=UTC)
MINUTE = dt.timedelta(minutes=1)


def make_bars(closes, step=dt.timedelta(minutes=1)):
    """One bar per close, with high and low around it and increasing times and volumes."""
    bars = []
    for i, c in enumerate(closes):
        bars.append(
            vc.OhlcvBar(
                open_time=T0 + i * step,
                close_time=T0 + (i + 1) * step,
                open=c - 0.5,
                high=c + 1.0,
                low=c - 1.0,
                close=c,
                volume=100.0 + i,
            )
        )
    return bars


def ctx_over(closes):
    """A new Ctx over a new store holding one bar per close; also returns the store."""
    store = vc.Ohlcv.from_bars(make_bars(closes))
    return vc.Ctx(store), store


def ctx_of_rows(rows, columns="ohlcv", timed=False):
    """A new Ctx over bars given as rows of the named columns, e.g. "hlc" for (high, low, close)
    rows: a missing open is the close, a missing volume 1.0; with `timed` the bars get
    increasing minute times from T0."""
    bars = []
    for i, row in enumerate(rows):
        f = dict(zip(columns, row))
        kw = {}
        if timed:
            kw = {"open_time": T0 + i * MINUTE, "close_time": T0 + (i + 1) * MINUTE}
        bars.append(vc.OhlcvBar(open=f.get("o", f["c"]), high=f["h"], low=f["l"], close=f["c"],
                                volume=f.get("v", 1.0), **kw))
    return vc.Ctx(vc.Ohlcv.from_bars(bars))


def collect_over(cls, values, *args, **kw):
    """cls stepped over `values` as its source, on a Ctx of as many plain bars."""
    ctx, _ = ctx_over([1.0] * len(values))
    return cls(ctx).collect(values, *args, **kw)


def random_walk(n, seed, start=100.0):
    """A seeded random walk of unit normal steps from `start` (numpy's default generator)."""
    rng = np.random.default_rng(seed)
    return start + np.cumsum(rng.normal(0.0, 1.0, n))


def random_hlc(n, seed, spread=(0.0, 1.5), volume=None):
    """Arrays (high, low, close) around a seeded walk: high and low a uniform `spread` above and
    below the close; with `volume` = (low, high) a uniform volume array follows."""
    rng = np.random.default_rng(seed)
    close = 100.0 + np.cumsum(rng.normal(0.0, 1.0, n))
    high = close + rng.uniform(spread[0], spread[1], n)
    low = close - rng.uniform(spread[0], spread[1], n)
    if volume is None:
        return high, low, close
    return high, low, close, rng.uniform(volume[0], volume[1], n)


def random_hlc_rows(n, seed):
    """random_hlc as rows of floats (high, low, close)."""
    return [(float(h), float(l), float(c)) for h, l, c in zip(*random_hlc(n, seed))]


def gauss_bars(n, seed, step_sd, spread):
    """Lists (opens, highs, lows, closes) of a walk from Python's seeded generator: the open is
    the walk (steps of deviation `step_sd`), the close within 1 of it, high and low up to
    `spread` beyond both."""
    rng = random.Random(seed)
    opens, highs, lows, closes, price = [], [], [], [], 100.0
    for _ in range(n):
        price += rng.gauss(0.0, step_sd)
        close = price + rng.uniform(-1.0, 1.0)
        opens.append(price)
        highs.append(max(price, close) + rng.uniform(0.0, spread))
        lows.append(min(price, close) - rng.uniform(0.0, spread))
        closes.append(close)
    return opens, highs, lows, closes


def random_ohlcv(n, seed):
    """Arrays (open, high, low, close, volume) of a seeded walk: each open near the previous
    close, high and low beyond both, volumes uniform in 100 .. 1000."""
    rng = np.random.default_rng(seed)
    close = 100.0 + np.cumsum(rng.normal(0.0, 1.0, n))
    open_ = np.concatenate([[100.0], close[:-1]]) + rng.normal(0.0, 0.2, n)
    high = np.maximum(open_, close) + rng.uniform(0.0, 1.0, n)
    low = np.minimum(open_, close) - rng.uniform(0.0, 1.0, n)
    volume = rng.uniform(100.0, 1000.0, n)
    return open_, high, low, close, volume


def assert_close_list(got, expected, rel=1e-9, abs_=1e-9):
    """Element-wise pytest.approx agreement, na exactly where the expected value is na."""
    assert len(got) == len(expected)
    for i, (g, e) in enumerate(zip(got, expected)):
        if math.isnan(e):
            assert math.isnan(g), (i, g)
        else:
            assert g == pytest.approx(e, rel=rel, abs=abs_), (i, g, e)


def assert_close_past(ours, theirs, warm_up, both_na=False, atol=0.0):
    """ours na for the first `warm_up` bars (theirs too with `both_na`), then within 1e-9
    relative (and `atol` absolute) of theirs, e.g. TA-Lib's line."""
    ours = np.asarray(ours)
    if both_na:
        assert np.isnan(ours[:warm_up]).all() and np.isnan(theirs[:warm_up]).all()
    else:
        assert np.isnan(ours[:warm_up]).all()
    np.testing.assert_allclose(ours[warm_up:], theirs[warm_up:], rtol=1e-9, atol=atol)


def indicator_classes():
    return [getattr(_lib, n) for n in _lib.__all__[1:]]


def parameters(method):
    """(keyword, mark) pairs of a method's text signature, e.g. ('_11841_src', '...')."""
    inner = re.fullmatch(r"\(\$self(.*)\)", method.__text_signature__).group(1)
    return re.findall(r", (\w+)=(\.\.\.|None)", inner)


def same(a, b):
    """Equality that counts NaN equal to NaN, element by element through tuples."""
    if isinstance(a, tuple) and isinstance(b, tuple):
        return len(a) == len(b) and all(same(x, y) for x, y in zip(a, b))
    if isinstance(a, float) and isinstance(b, float) and math.isnan(a) and math.isnan(b):
        return True
    return type(a) is type(b) and a == b


def all_na(values):
    return all(math.isnan(v) for v in values)


def same_list(a, b):
    return len(a) == len(b) and all(same(x, y) for x, y in zip(a, b))
