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
    # ---- extremes
    # ---- true range and relative strength
    # ---- deviation
    # ---- running values
    "accdist": {},
    "cum": {"_11809_src": Col("close")},
    "change": {"_11811_src": Col("close")},
    "roc": {"_11815_src": Col("close"), "_11816_length": 5},
    # ---- conditions and crosses
    "barssince": {"_11813_condition": Cond()},
    "crossover": {"_11818_source1": Col("close"), "_11819_source2": Col("open", 0.25)},
    "crossunder": {"_11821_source1": Col("close"), "_11822_source2": Col("open", 0.25)},
    "cross": {"_11824_source1": Col("close"), "_11825_source2": Col("open", 0.25)},
    # ---- aroon
    # ---- supertrend
    # ---- range position
    # ---- simple bar indicators
    "balance_of_power": {},
    "advance_decline_ratio": {"_12026_length": 5},
    "momentum": {"_12067_src": Col("close"), "_12068_length": 5},
    # ---- bollinger bands
    # ---- price channels
    # ---- average-difference oscillators
    # ---- exponential oscillators
    # ---- exponential average chains
    # ---- momentum composites
    # ---- volume flow
    # ---- ultimate oscillator
    # ---- multi-stage averages
    "know_sure_thing": {
        "_12050_src": Col("close"),
        "_12051_roc_length1": 2,
        "_12052_roc_length2": 3,
        "_12053_roc_length3": 4,
        "_12054_roc_length4": 5,
        "_12055_sma_length1": 2,
        "_12056_sma_length2": 3,
        "_12057_sma_length3": 2,
        "_12058_sma_length4": 3,
        "_12059_sig_length": 3,
    },
    "coppock_curve": {
        "_11950_src": Col("close"),
        "_11951_wma_length": 3,
        "_11952_long_roc_length": 4,
        "_11953_short_roc_length": 2,
    },
    "fwma": {"_12091_src": Col("close"), "_12092_length": 5},
    # ---- rsi composites
    "connors_rsi": {
        "_11941_src": Col("close"),
        "_11942_rsi_length": 3,
        "_11943_up_down_length": 2,
        "_11944_roc_length": 5,
    },
    "stochastic_rsi": {
        "_11982_src": Col("close"),
        "_11983_stoch_length": 4,
        "_11984_rsi_length": 3,
        "_11985_k": 2,
        "_11986_d": 2,
    },
    "relative_volatility_index": {"_11975_src": Col("close"), "_11976_length": 4},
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
