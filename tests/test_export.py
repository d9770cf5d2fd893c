import datetime as dt
import re

import pytest

import vurek_core as vc
from conftest import EPOCH, internal_failure, minute_ctx

UTC = dt.timezone.utc

TRADE_TYPE = (
    "\ntype Trade"
    "\n    string id"
    "\n    int entry_open_time_ms"
    "\n    int exit_open_time_ms"
    "\n    float size"
    "\n        "
)
ORDER_LOOP = (
    "\nopen_time_ms = time\n"
    "\n"
    "for i = 0 to array.size(trades) - 1\n"
    "    item = array.get(trades, i)\n"
    "    qty = math.abs(item.size)\n"
    "\n"
    "    if item.entry_open_time_ms == open_time_ms\n"
    "        _dir = item.size > 0 ? strategy.long : strategy.short\n"
    "        strategy.order(id=item.id, direction=_dir, qty=qty)\n"
    "\n"
    "    if item.exit_open_time_ms == open_time_ms\n"
    "        _dir = item.size > 0 ? strategy.short : strategy.long\n"
    "        strategy.order(id=item.id, direction=_dir, qty=qty)\n"
    "    "
)


def backtest(opens, signals, initial_capital=1000.0, process_orders_on_close=False, **kw):
    bt = vc.Backtest(minute_ctx(opens, **kw), initial_capital=initial_capital,
                     process_orders_on_close=process_orders_on_close)
    bt.signal_list(signals)
    return bt


def trades_line(text):
    return text.split("\n")[10]


def test_backtest_without_trades_gives_the_whole_program():
    text = backtest([100.0, 101.0], [None, None]).to_pine()
    first, second, generated, rest = text.split("\n", 3)
    assert first == "//@version=5"
    assert second == (
        'strategy("Strategy export", overlay=true, initial_capital=1000, '
        "default_qty_type = strategy.percent_of_equity, default_qty_value = 100)"
    )
    stamp = r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{3}|\.\d{6}|\.\d{9})?Z"
    assert re.fullmatch("// Generated at " + stamp, generated)
    # `rest` starts with the line break that ends the empty fourth line.
    assert rest == TRADE_TYPE + "\ntrades = array.from<Trade>()" + ORDER_LOOP
    assert len(TRADE_TYPE) == 102 and len(ORDER_LOOP) == 463


def test_generated_time_is_the_current_utc_time():
    before = dt.datetime.now(UTC)
    text = backtest([1.0], [None]).to_pine()
    after = dt.datetime.now(UTC)
    stamp = text.split("\n")[2].removeprefix("// Generated at ")
    date, frac = re.fullmatch(r"(.{19})(\.\d+)?Z", stamp).groups()
    moment = dt.datetime.fromisoformat(date).replace(tzinfo=UTC)
    if frac:
        moment += dt.timedelta(microseconds=int(frac[1:7].ljust(6, "0")))
    assert before - dt.timedelta(seconds=1) <= moment <= after + dt.timedelta(seconds=1)


def test_open_trade_ordered_on_bar_0_has_its_open_time_and_no_exit():
    bt = backtest([100.0, 101.0], [vc.Signal.Size(1.0), None])
    assert trades_line(bt.to_pine()) == (
        'trades = array.from<Trade>(Trade.new(id="0", entry_open_time_ms=0, '
        "exit_open_time_ms=na, size=1))"
    )


def test_orders_on_close_take_the_open_time_of_the_fill_bar():
    bt = backtest([100.0, 101.0, 102.0], [None, vc.Signal.Size(-0.5), None],
                  process_orders_on_close=True)
    assert trades_line(bt.to_pine()).endswith(
        '(Trade.new(id="0", entry_open_time_ms=60000, exit_open_time_ms=na, size=-0.5))'
    )


def test_open_trades_come_first_then_closed_ones_numbered_afresh():
    # Three longs, then an order of -1 that closes the oldest one whole (first in, first out).
    size = vc.Signal.Size
    bt = backtest([10.0, 11.0, 12.0, 13.0, 14.0],
                  [size(1.0), size(2.0), size(3.0), size(-1.0), None])
    assert trades_line(bt.to_pine()) == (
        "trades = array.from<Trade>("
        'Trade.new(id="0", entry_open_time_ms=60000, exit_open_time_ms=na, size=2),'
        'Trade.new(id="1", entry_open_time_ms=120000, exit_open_time_ms=na, size=3),'
        'Trade.new(id="2", entry_open_time_ms=0, exit_open_time_ms=180000, size=1))'
    )
    before = [t.to_dict() for t in bt.trades]
    bt.to_pine()
    assert [t.to_dict() for t in bt.trades] == before


@pytest.mark.parametrize(
    "size, text",
    [
        (-0.25, "-0.25"),
        (3.0, "3"),
        (0.1, "0.1"),
        (1e21, "1" + "0" * 21),
        (1e-7, "0.0000001"),
        (123456.789, "123456.789"),
        (0.1 + 0.2, "0.30000000000000004"),
    ],
    ids=["a negative fraction keeps its sign", "an integral size has no point",
         "one tenth is one digit", "a huge size is written out without exponent",
         "a tiny size is written out without exponent", "digits on both sides of the point",
         "the shortest digits that read back"],
)
def test_size_texts(size, text):
    bt = backtest([100.0, 101.0], [vc.Signal.Size(size), None])
    assert trades_line(bt.to_pine()).endswith(f"size={text}))")


@pytest.mark.parametrize(
    "capital, text",
    [(1000.0, "1000"), (250.75, "250.75"), (0.0, "0"), (-0.0, "-0"), (float("nan"), "NaN"),
     (float("inf"), "inf"), (float("-inf"), "-inf"), (1e22, "1" + "0" * 22)],
    ids=["whole capital", "capital with cents", "zero", "negative zero", "NaN", "infinity",
         "negative infinity", "large capital without exponent"],
)
def test_initial_capital_texts(capital, text):
    line = backtest([1.0], [None], initial_capital=capital).to_pine().split("\n")[1]
    assert f", initial_capital={text}, default_qty_type" in line


def test_times_before_1970_round_down_to_whole_milliseconds():
    start = EPOCH - dt.timedelta(microseconds=500)
    bt = backtest([100.0, 101.0, 102.0], [vc.Signal.Size(1.0), vc.Signal.CloseAll(), None],
                  start=start, step=dt.timedelta(milliseconds=1))
    assert trades_line(bt.to_pine()).endswith(
        "entry_open_time_ms=-1, exit_open_time_ms=0, size=1))"
    )


def test_order_given_before_the_first_step_has_no_bar():
    bt = vc.Backtest(minute_ctx([100.0, 101.0]))
    bt.signal(vc.Signal.Size(1.0))
    bt.signal_list([None, None])
    with pytest.raises(BaseException) as excinfo:
        bt.to_pine()
    assert "missing" in str(internal_failure(excinfo))


def test_bar_without_open_time_fails():
    bars = [vc.OhlcvBar(open=p, high=p, low=p, close=p, volume=1.0) for p in (100.0, 101.0)]
    bt = vc.Backtest(vc.Ctx(vc.Ohlcv.from_bars(bars), vc.Sym()))
    bt.signal_list([vc.Signal.Size(1.0), None])
    with pytest.raises(BaseException) as excinfo:
        bt.to_pine()
    assert "open time" in str(internal_failure(excinfo))



def test_numbers_are_given_afresh_by_every_export():
    # Two longs; closing the older one moves it behind the one still open.
    ctx = minute_ctx([10.0, 11.0, 12.0, 13.0])
    bt = vc.Backtest(ctx)
    bt.signal_list([vc.Signal.Size(1.0), vc.Signal.Size(2.0), None])
    assert trades_line(bt.to_pine()) == (
        "trades = array.from<Trade>("
        'Trade.new(id="0", entry_open_time_ms=0, exit_open_time_ms=na, size=1),'
        'Trade.new(id="1", entry_open_time_ms=60000, exit_open_time_ms=na, size=2))'
    )
    bt.signal(vc.Signal.Size(-1.0))
    bt.signal_list([None])
    assert trades_line(bt.to_pine()) == (
        "trades = array.from<Trade>("
        'Trade.new(id="0", entry_open_time_ms=60000, exit_open_time_ms=na, size=2),'
        'Trade.new(id="1", entry_open_time_ms=0, exit_open_time_ms=120000, size=1))'
    )


def test_bar_removed_from_the_store_after_the_order_fails_and_changes_nothing():
    ctx = minute_ctx([100.0, 101.0, 102.0])
    bt = vc.Backtest(ctx)
    bt.signal_list([None, vc.Signal.Size(1.0), None])
    before = [t.to_dict() for t in bt.trades]
    ohlcv = ctx.ohlcv
    ohlcv.pop()
    ohlcv.pop()
    with pytest.raises(BaseException) as excinfo:
        bt.to_pine()
    assert "bar at index 1 is missing" in str(internal_failure(excinfo))
    assert [t.to_dict() for t in bt.trades] == before
    # With the bar back the export succeeds again.
    ohlcv.push(vc.OhlcvBar(open_time=EPOCH + dt.timedelta(minutes=1), open=1.0, high=1.0,
                           low=1.0, close=1.0, volume=1.0))
    assert "entry_open_time_ms=60000" in trades_line(bt.to_pine())
