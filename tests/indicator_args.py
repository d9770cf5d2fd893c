"""The arguments every indicator class is tested and measured with, one entry per class, keyed by
the indicator's name (the middle of its class name: `sma` for `Incr_fn_sma_6783f4`).

An entry maps keywords to values: `Col("close")` is a per-bar source taken from a column of the
bars (open, high, low, close, volume), `Cond()` a per-bar condition, and anything else a fixed
parameter given to every call. The template-wide tests pass all of them; the benchmarks pass only
the per-bar ones, so that every other parameter takes its default.
"""
from dataclasses import dataclass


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
    "highestbars": {"_11827_src": Col("close"), "_11828_length": 5},
    "lowestbars": {"_11830_src": Col("close"), "_11831_length": 5},
    "highest": {"_11833_src": Col("close"), "_11834_length": 5},
    "lowest": {"_11836_src": Col("close"), "_11837_length": 5},
    # ---- true range and relative strength
    "tr": {"_11865_handle_na": True},
    "atr": {"_11867_length": 5},
    "rsi": {"_11869_src": Col("close"), "_11870_length": 5},
    # ---- deviation
    "dev": {"_11862_src": Col("close"), "_11863_length": 5},
    "cci": {"_11872_src": Col("close"), "_11873_length": 5},
    "stdev": {"_11875_src": Col("close"), "_11876_length": 5},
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
    "aroon": {"_11879_length": 5},
    # ---- supertrend
    "supertrend": {"_11881_src": Col("close"), "_11882_factor": 3.0, "_11883_atr_period": 5},
    # ---- range position
    "choppiness_index": {"_11934_length": 5},
    "vortex_indicator": {"_12013_length": 5},
    "williams_pct_r": {"_12020_src": Col("close"), "_12021_length": 5},
    # ---- simple bar indicators
    "balance_of_power": {},
    "advance_decline_ratio": {"_12026_length": 5},
    "momentum": {"_12067_src": Col("close"), "_12068_length": 5},
    # ---- bollinger bands
    "bollinger_bands": {"_11910_src": Col("close"), "_11911_length": 5, "_11912_mult": 1.5},
    "bollinger_bands_pct_b": {"_11892_src": Col("close"), "_11893_length": 5, "_11894_mult": 1.5},
    "bollinger_bands_width": {"_11901_src": Col("close"), "_11902_length": 5, "_11903_mult": 1.5},
    # ---- price channels
    "donchian_channel": {"_11955_src": Col("close"), "_11956_length": 5},
    "chande_kroll_stop": {"_11923_atr_length": 4, "_11924_atr_coeff": 1.5, "_11925_stop_length": 3},
    # ---- average-difference oscillators
    "awesome_oscillator": {
        "_11885_src": Col("close"),
        "_11886_slow_length": 3,
        "_11887_fast_length": 8,
    },
    "detrended_price_oscillator": {"_12032_length": 6, "_12033_centered": False},
    # ---- exponential oscillators
    "macd": {"_11961_src": Col("close"), "_11962_short_length": 3, "_11963_long_length": 6},
    "price_oscillator": {
        "_11966_src": Col("close"), "_11967_short_length": 3, "_11968_long_length": 6,
    },
    "absolute_price_oscillator": {
        "_12044_src": Col("close"), "_12045_fast_length": 6, "_12046_slow_length": 3,
    },
    "volume_oscillator": {"_12007_short_length": 3, "_12008_long_length": 6},
    # ---- exponential average chains
    "dema": {"_12081_src": Col("close"), "_12082_length": 4},
    "tema": {"_12106_src": Col("close"), "_12107_length": 3},
    "trix": {"_12070_src": Col("close"), "_12071_length": 3},
    # ---- momentum composites
    "true_strength_index": {
        "_12073_src": Col("close"), "_12074_long_length": 5, "_12075_short_length": 3,
    },
    "elder_force_index": {"_12104_length": 4},
    "bull_bear_power": {"_12038_length": 4},
    "relative_vigor_index": {"_11973_length": 4},
    # ---- volume flow
    "chaikin_money_flow": {"_11918_length": 5},
    "money_flow_index": {"_12098_src": Col("close"), "_12099_length": 5},
    "ease_of_movement": {"_12101_length": 5, "_12102_divisor": 100},
    # ---- ultimate oscillator
    "ultimate_oscillator": {
        "_11995_fast_length": 3,
        "_11996_medium_length": 5,
        "_11997_slow_length": 8,
    },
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
