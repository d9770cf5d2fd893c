"""Bars, contexts and argument builders shared by the indicator tests."""
import datetime as dt
import math
import re

import _lib
import vurek_core as vc

UTC = dt.timezone.utc
T0 = dt.datetime(2024, 1, 1, tzinfo=UTC)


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


def same_list(a, b):
    return len(a) == len(b) and all(same(x, y) for x, y in zip(a, b))
