"""A tour of the library on sample bars: a bar store, its timeframes and merges, a cursor,
indicators (a moving average and Bollinger bands) and a backtest with its report."""
import datetime as dt
import math
import random

import vurek_core as vc

UTC = dt.timezone.utc


def sample_bars(count=240, start=dt.datetime(2024, 1, 1, tzinfo=UTC)):
    """Hourly bars of a seeded random walk, the same on every run."""
    rng = random.Random(7)
    bars = []
    price = 100.0
    for i in range(count):
        open_ = price
        close = round(open_ + rng.gauss(0.0, 1.0), 2)
        high = round(max(open_, close) + 0.4, 2)
        low = round(min(open_, close) - 0.4, 2)
        opened = start + dt.timedelta(hours=i)
        bars.append(vc.OhlcvBar(opened, opened + dt.timedelta(hours=1), open_, high, low, close, 1000.0 + i))
        price = close
    return bars


def main():
    bars = sample_bars()
    print("first bar:", bars[0])
    print("timeframe parsed from '1h':", repr(vc.Timeframe.from_str("1h")))
    print("one bar of two:", bars[0].merge(bars[1]))

    store = vc.Ohlcv.from_bars(bars)
    store.timeframe = vc.Timeframe.Hours(1)
    daily = store.resample(vc.Timeframe.Days(1), True)
    print(f"{len(store)} hourly bars ({store.timeframe}) merge into {len(daily)} daily bars ({daily.timeframe})")
    print("first day:", daily[0])

    sym = vc.Sym()
    sym.currency = "USD"
    sym.min_tick = 0.01
    ctx = vc.Ctx(store, sym)
    print("walking the first three bars:", [ctx.next() for _ in range(3)])
    ctx.reset()

    import _lib

    sma = _lib.Incr_fn_sma_6783f4(ctx)
    means = sma.collect(store.close, 20)
    print("sma(20) of the last three closes:", [round(m, 4) for m in means[-3:]])

    # Bollinger bands over the same bars: the walk starts again from the first bar.
    ctx.reset()
    bands = _lib.Incr_fn_bollinger_bands_967162(ctx).collect(store.close, 20, 2.0)
    upper, lower = bands[-1]
    print(f"bollinger bands (20, 2.0) on the last bar: lower {lower:.2f}, upper {upper:.2f}")

    # A crossover strategy on the close and its 20-bar mean: long above, short below.
    signals = {}
    above = None
    for i, (close, mean) in enumerate(zip(store.close, means)):
        if math.isnan(mean):
            continue
        now = close > mean
        if above is not None and now != above:
            signals[i] = vc.Signal.Long() if now else vc.Signal.Short()
        above = now
    ctx.reset()
    backtest = vc.Backtest(ctx, initial_capital=1000.0)
    backtest.signal_dict(signals)
    print(f"{len(signals)} signals, {len(backtest.closed_trades)} closed trades, "
          f"net profit {backtest.net_profit:.2f}")
    backtest.display()


if __name__ == "__main__":
    main()
