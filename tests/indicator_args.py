"""The arguments every indicator class is tested and measured with, one entry per class, keyed by
the indicator's name (the middle of its class name: `sma` for `Incr_fn_sma_6783f4`).

An entry maps keywords to values: `Col("close")` is a per-bar source taken from a column of the
bars (open, high, low, close, volume), `Cond()` a per-bar condition, and anything else a fixed
parameter given to every call. The template-wide tests pass all of them; the benchmarks pass only
the per-bar ones, so that every other parameter takes its default.
"""
from dataclasses import dataclass

import _lib


@dataclass(frozen=True)
class Col:
    """A per-bar float source: a bar column, optionally shifted up by `offset`."""

    column: str
    offset: float = 0.0

    def values(self, bars):
        return [getattr(b, self.column) + self.offset for b in bars]


@dataclass(frozen=True)
class Cond:
    """A per-bar condition: True where the close rose, False where it did not, None (na) on
    every `na_every`-th bar."""

    na_every: int = 7

    def values(self, bars):
        out = []
        for i, b in enumerate(bars):
            if i % self.na_every == 3:
                out.append(None)
            else:
                out.append(i > 0 and b.close > bars[i - 1].close)
        return out


PER_BAR = (Col, Cond)

ARGS = {
    # ---- averages
    "sma": {"_11841_src": Col("close"), "_11842_length": 5},
    "ema": {"_11844_src": Col("close"), "_11845_length": 5},
    "rma": {"_11847_src": Col("close"), "_11848_length": 5},
    "wma": {"_11850_src": Col("close"), "_11851_length": 5},
    "lwma": {"_11853_src": Col("close"), "_11854_length": 5},
    "hma": {"_11856_src": Col("close"), "_11857_length": 9},
    "vwma": {"_11859_src": Col("close"), "_11860_length": 5},
    "swma": {"_11839_src": Col("close")},
    # ---- extremes
    # ---- true range and relative strength
    "tr": {"_11865_handle_na": True},
    "atr": {"_11867_length": 5},
    "rsi": {"_11869_src": Col("close"), "_11870_length": 5},
    # ---- deviation
    # ---- running values
    # ---- conditions and crosses
    # ---- aroon
    # ---- supertrend
    "supertrend": {"_11881_src": Col("close"), "_11882_factor": 3.0, "_11883_atr_period": 5},
    # ---- range position
    # ---- simple bar indicators
    # ---- bollinger bands
    # ---- price channels
    # ---- average-difference oscillators
    # ---- exponential oscillators
    # ---- exponential average chains
    # ---- momentum composites
    # ---- volume flow
    # ---- ultimate oscillator
    # ---- multi-stage averages
    # ---- rsi composites
}


def short_name(cls):
    """`sma` for `Incr_fn_sma_6783f4`."""
    return cls.__name__[len("Incr_fn_"):].rsplit("_", 1)[0]


def args_of(cls):
    return ARGS[short_name(cls)]


def call_args(cls, bars, per_bar_only=False):
    """Keyword arguments of `collect` over the bars: per-bar values as lists."""
    out = {}
    for keyword, value in args_of(cls).items():
        if isinstance(value, PER_BAR):
            out[keyword] = value.values(bars)
        elif not per_bar_only:
            out[keyword] = value
    return out


def indicator_classes():
    return [getattr(_lib, n) for n in _lib.__all__[1:]]
