import math

import pytest

import vurek_core as v
from conftest import daily_ctx, internal_failure, is_internal_failure, run_on_thread
from vurek_core import Backtest, CtxSkip, Signal

nan = math.nan


def flat(n, price=10.0):
    return [(price, price)] * n


def sym(**fields):
    s = v.Sym()
    for name, value in fields.items():
        setattr(s, name, value)
    return s


def run(rows, signals, sym=None, **kw):
    """A backtest over all the bars, the signals given for the first ones."""
    bt = Backtest(daily_ctx(rows, sym), **kw)
    bt.signal_list(list(signals) + [None] * (len(rows) - len(signals)))
    return bt


ROWS = [(10, 11), (12, 13), (14, 15), (16, 17)]


# --- Fills, equity and totals on hand-checked scenarios ---------------------------------------


def test_an_order_fills_at_the_next_open_and_marks_to_the_close():
    bt = run(ROWS, [Signal.Size(2), None, Signal.CloseAll(), None])
    assert bt.equity_list == [1000.0, 1002.0, 1006.0, 1008.0]
    assert bt.net_equity_list == [1000.0, 1000.0, 1000.0, 1008.0]
    (trade,) = bt.closed_trades
    assert (trade.entry.order_bar_index, trade.entry.fill_bar_index, trade.entry.price) == (0, 1, 12.0)
    assert (trade.exit.order_bar_index, trade.exit.fill_bar_index, trade.exit.price) == (2, 3, 16.0)
    assert bt.pnl_list == [8.0]
    assert (bt.net_profit, bt.gross_profit, bt.gross_loss, bt.open_profit) == (8.0, 8.0, 0.0, 0.0)
    assert bt.position_size == 0.0 and bt.open_trades == []
    assert bt.equity == 1008.0 and bt.net_equity == 1008.0
    assert bt.net_profit_pct == 0.008 and bt.gross_profit_pct == 0.008 and bt.gross_loss_pct == 0.0
    assert bt.returns_list == [(1002 - 1000) / 1000, (1006 - 1002) / 1002, (1008 - 1006) / 1006]


def test_on_close_an_order_fills_at_the_same_close():
    bt = run(ROWS, [Signal.Size(2), None, Signal.CloseAll(), None], process_orders_on_close=True)
    assert bt.equity_list == [1000.0, 1004.0, 1008.0, 1008.0]
    (trade,) = bt.closed_trades
    assert (trade.entry.order_bar_index, trade.entry.fill_bar_index, trade.entry.price) == (0, 0, 11.0)
    assert (trade.exit.order_bar_index, trade.exit.fill_bar_index, trade.exit.price) == (2, 2, 15.0)
    assert bt.process_orders_on_close is True


def test_on_close_equity_reads_the_open_slot_between_the_bar_steps():
    bt = Backtest(daily_ctx(ROWS), process_orders_on_close=True)
    next(bt)
    assert math.isnan(bt.equity) and math.isnan(bt.net_equity)
    bt.on_bar_close()
    assert bt.equity == 1000.0


def test_on_bar_close_in_the_default_mode_changes_nothing():
    bt = Backtest(daily_ctx(ROWS))
    next(bt)
    bt.signal(Signal.Size(1))
    before = (bt.equity_list, bt.net_equity_list, bt.trades)
    bt.on_bar_close()
    assert (bt.equity_list, bt.net_equity_list) == before[:2] and bt.trades == []


OPENS = [(10, 10), (20, 20), (30, 30), (40, 40), (50, 50)]


def test_a_partial_close_shrinks_the_trade_and_records_the_closed_part():
    bt = run(OPENS, [Signal.Size(2), Signal.Size(-0.5)])
    (open_trade,) = bt.open_trades
    (closed,) = bt.closed_trades
    assert open_trade.size == 1.5 and open_trade.entry.price == 20.0 and open_trade.entry.fill_bar_index == 1
    assert closed.size == 0.5 and closed.pnl == (30 - 20) * 0.5
    assert bt.position_size == 1.5


def test_closing_walks_the_open_trades_first_in_first_out():
    bt = run(OPENS, [Signal.Size(1), Signal.Size(2), Signal.Size(-2)])
    assert [(t.size, t.entry.price, t.exit.price, t.pnl) for t in bt.closed_trades] == [
        (1.0, 20.0, 40.0, 20.0),
        (1.0, 30.0, 40.0, 10.0),
    ]
    (left,) = bt.open_trades
    assert (left.size, left.entry.price, left.entry.fill_bar_index) == (1.0, 30.0, 2)


def test_orders_in_the_direction_of_the_position_add_trades():
    bt = run(OPENS, [Signal.Size(1), Signal.Size(1)])
    assert [t.size for t in bt.open_trades] == [1.0, 1.0]
    assert bt.position_size == 2.0


def test_a_larger_opposite_order_reverses_the_position():
    bt = run(OPENS, [Signal.Size(1), Signal.Size(-3)])
    (closed,) = bt.closed_trades
    (short,) = bt.open_trades
    assert closed.size == 1.0 and closed.exit.price == 30.0
    assert short.size == -2.0 and short.entry.price == 30.0
    assert bt.position_size == -2.0


def test_equity_pct_reversal_tags_every_event_with_the_sizing_bar():
    bt = run(OPENS, [Signal.Long(), Signal.Short()])
    (closed,) = bt.closed_trades
    (short,) = bt.open_trades
    # Long: 1000 / close 10 = 100 units; Short: -(1000 / 20) - 100 = -150 units.
    assert closed.size == 100.0 and closed.entry.id == "0" and closed.exit.id == "1"
    assert short.size == -50.0 and short.entry.id == "1"
    assert bt.equity_list[2] == 2000.0


@pytest.mark.parametrize(
    "signal",
    [pytest.param(Signal.Size(0), id="a zero size"), pytest.param(Signal.CloseAll(), id="CloseAll while flat")],
)
def test_orders_of_nothing_open_and_close_nothing(signal):
    bt = run(ROWS, [signal])
    assert bt.trades == [] and bt.equity_list == [1000.0] * 4


def test_an_order_before_the_first_step_fills_at_the_first_open():
    bt = Backtest(daily_ctx(ROWS))
    bt.signal(Signal.Size(1))
    next(bt)
    (trade,) = bt.open_trades
    assert trade.entry.fill_bar_index == 0 and trade.entry.price == 10.0
    assert trade.entry.order_bar_index == 2**64 - 1


def test_win_and_loss_counts_and_averages():
    rows = [(10, 10), (10, 10), (11, 11), (12, 12), (13, 13), (9, 9)]
    bt = run(rows, [Signal.Size(4)] + [Signal.Size(-1)] * 4)
    assert bt.pnl_list == [1.0, 2.0, 3.0, -1.0]
    assert bt.win_rate == 0.75
    assert (bt.gross_profit, bt.gross_loss, bt.net_profit) == (6.0, 1.0, 5.0)
    assert bt.profit_factor == 6.0
    assert bt.avg_trade == 1.25 and bt.avg_winning_trade == 2.0 and bt.avg_losing_trade == 1.0
    assert bt.avg_win_loss_ratio == 2.0
    assert bt.gross_loss_pct == 0.001


def test_break_even_trades_are_losses_without_gross_loss():
    bt = run(flat(4), [Signal.Size(1), Signal.CloseAll(), Signal.Size(1), Signal.CloseAll()])
    assert bt.win_rate == 0.0
    assert bt.gross_loss == 0.0
    assert math.isnan(bt.profit_factor) and math.isnan(bt.avg_win_loss_ratio)
    assert bt.avg_losing_trade == 0.0


def test_a_new_backtest_reads_its_initial_state():
    bt = Backtest(daily_ctx(ROWS), 500)
    assert bt.initial_capital == 500.0 and bt.equity == 500.0 and bt.net_equity == 500.0
    assert bt.equity_list == bt.net_equity_list == bt.returns_list == bt.pnl_list == []
    assert bt.trades == bt.open_trades == bt.closed_trades == []
    assert bt.net_profit_pct == 0.0 and bt.position_size == 0.0
    for value in (bt.win_rate, bt.profit_factor, bt.avg_trade, bt.avg_winning_trade,
                  bt.avg_losing_trade, bt.avg_win_loss_ratio, bt.sharpe_ratio(0.0), bt.sortino_ratio(0.0)):
        assert math.isnan(value)
    assert len(bt) == 4


def test_trades_lists_open_trades_first():
    bt = run(OPENS, [Signal.Size(1), Signal.Size(2), Signal.Size(-2), Signal.Size(3)])
    assert [t.to_dict() for t in bt.trades] == [t.to_dict() for t in bt.open_trades + bt.closed_trades]
    assert [t.size for t in bt.open_trades] == [1.0, 3.0]


# --- Equity-percent sizing ----------------------------------------------------------------------


def test_a_repeated_equity_target_orders_once():
    bt = run(flat(4), [Signal.Long(), Signal.Long(), Signal.Long()])
    assert [t.size for t in bt.open_trades] == [100.0]


def test_the_equity_target_is_remembered_across_other_orders():
    # CloseAll flattens, but the remembered target is still 1.0, so a further Long orders nothing;
    # a different target (EquityPct(0.5)) is sized again.
    bt = run(flat(7), [Signal.Long(), None, Signal.CloseAll(), None, Signal.Long(), Signal.EquityPct(0.5)])
    assert [t.size for t in bt.closed_trades] == [100.0]
    (trade,) = bt.open_trades
    assert trade.size == 50.0 and trade.entry.fill_bar_index == 6 and trade.entry.id == "5"


def test_on_close_equity_pct_sizes_on_the_latest_processed_equity():
    bt = run(flat(3), [Signal.Long()], process_orders_on_close=True)
    (trade,) = bt.open_trades
    assert trade.size == 100.0 and trade.entry.fill_bar_index == 0
    # On a later bar the sizing equity is the previous bar's (1000), not the bar's NaN slot:
    # 1000 / close 20 - the 10 already held.
    bt = run([(10, 10), (10, 20), (10, 20)], [Signal.Size(10), Signal.Long()], process_orders_on_close=True)
    assert [(t.size, t.entry.price) for t in bt.open_trades] == [(10.0, 10.0), (40.0, 20.0)]


# --- Rounding -----------------------------------------------------------------------------------


@pytest.mark.parametrize(
    "min_tick, price",
    [
        pytest.param(0.5, 100.5, id="prices round to the tick"),
        pytest.param(nan, 100.26, id="no tick leaves prices unrounded"),
        pytest.param(-0.5, 100.5, id="a negative tick rounds like its magnitude"),
    ],
)
def test_price_rounding(min_tick, price):
    bt = run([(100.26, 100.26)] * 2, [Signal.Size(1)], sym(min_tick=min_tick))
    assert bt.open_trades[0].entry.price == price
    assert bt.equity == 1000.0


@pytest.mark.parametrize("min_tick", [0.0, math.inf], ids=["a zero tick", "an infinite tick"])
def test_a_tick_that_makes_every_price_nan_fills_nothing(min_tick):
    # value / tick * tick is NaN for these ticks: the prices are missing, so orders stay queued
    # and no money appears from a fill at 0.
    bt = run(flat(3), [Signal.Size(1)], sym(min_tick=min_tick))
    assert bt.trades == []
    assert bt.equity_list == bt.net_equity_list == [1000.0] * 3


@pytest.mark.parametrize(
    "size, kept",
    [
        pytest.param(0.1234567, 0.123457, id="an order rounds to six decimals"),
        pytest.param(0.0004, None, id="an order below min_qty opens nothing"),
    ],
)
def test_quantity_rounding_with_min_qty(size, kept):
    bt = run(flat(2), [Signal.Size(size)], sym(min_qty=0.001))
    assert [t.size for t in bt.open_trades] == ([kept] if kept else [])


def test_without_min_qty_quantities_stay_unrounded():
    bt = run(flat(2), [Signal.Size(0.1234567)])
    assert bt.open_trades[0].size == 0.1234567


def test_the_position_is_rounded_on_the_instrument_price_scale():
    # BTC_USD: min_qty 0.000001, price_scale 1.0. Orders keep six decimals, the position whole
    # units: 0.3 leaves it at 0.0, so CloseAll orders 0.0 and closes nothing.
    bt = run(flat(4, 100.0), [Signal.Size(0.3), None, Signal.CloseAll()], v.Sym.BTC_USD())
    assert [t.size for t in bt.open_trades] == [0.3] and bt.position_size == 0.0
    assert bt.closed_trades == []
    bt = run(flat(4, 100.0), [Signal.Size(1.3), None, Signal.CloseAll()], v.Sym.BTC_USD())
    assert [t.size for t in bt.closed_trades] == [1.0]
    assert [t.size for t in bt.open_trades] == [pytest.approx(0.3)] and bt.position_size == 0.0


def test_an_equity_target_below_half_a_unit_orders_nothing_on_whole_units():
    # 1000 / 3000 is a third of a unit: it rounds to 0 and makes no order.
    bt = run(flat(3, 3000.0), [Signal.Long()], v.Sym.BTC_USD())
    assert bt.trades == []
    bt = run(flat(3, 300.0), [Signal.Long()], v.Sym.BTC_USD())
    assert [t.size for t in bt.open_trades] == [3.0]


@pytest.mark.parametrize("price_scale", [nan, 0.0, -1.0, math.inf])
def test_an_unusable_price_scale_means_no_quantity_rounding(price_scale):
    s = sym(min_qty=0.001, price_scale=price_scale)
    bt = run(flat(6), [Signal.Size(1.5), Signal.CloseAll(), Signal.Long(), None, Signal.Short()], s)
    assert [t.size for t in bt.closed_trades] == [1.5, 100.0]
    assert [t.size for t in bt.open_trades] == [-100.0]
    assert bt.position_size == -100.0


def test_equity_pct_rounds_on_the_instrument_price_scale():
    s = sym(min_qty=0.001, price_scale=10.0)
    bt = run(flat(2, 3.0), [Signal.Long()], s)
    assert bt.open_trades[0].size == 333.3


# --- Missing prices -----------------------------------------------------------------------------


def test_a_missing_open_leaves_orders_queued_for_the_next_priced_bar():
    bt = run([(10, 10), (nan, 12), (14, 15), (16, 16)], [Signal.Size(1)])
    (trade,) = bt.open_trades
    assert trade.entry.price == 14.0 and trade.entry.fill_bar_index == 2
    assert bt.equity_list == [1000.0, 1000.0, 1001.0, 1002.0]


def test_a_missing_close_keeps_the_last_mark():
    bt = run([(10, 10), (10, 12), (14, nan), (16, 16)], [Signal.Size(1)])
    assert bt.equity_list == [1000.0, 1002.0, 1002.0, 1006.0]
    assert bt.open_profit == 6.0


def test_a_trade_filled_on_a_bar_without_close_is_worth_its_fill():
    bt = run([(10, 10), (12, nan), (14, 14)], [Signal.Size(1)])
    assert bt.equity_list == [1000.0, 1000.0, 1002.0]


def test_on_close_a_missing_close_leaves_orders_queued():
    bt = run([(10, nan), (12, 13), (14, 14)], [Signal.Size(1)], process_orders_on_close=True)
    (trade,) = bt.open_trades
    assert trade.entry.price == 13.0 and trade.entry.fill_bar_index == 1
    assert bt.equity_list == [1000.0, 1000.0, 1001.0]


def test_a_missing_close_sizes_equity_pct_on_the_last_known_price():
    bt = run([(10, 10), (10, nan), (10, 10)], [None, Signal.Long()])
    assert bt.open_trades[0].size == 100.0


# --- Bookkeeping failures -----------------------------------------------------------------------


def test_a_nan_order_against_an_open_trade_fails_and_the_backtest_stays_usable():
    bt = Backtest(daily_ctx(flat(5)))
    next(bt)
    bt.signal(Signal.Size(1))
    bt.on_bar_close()
    next(bt)
    bt.signal(Signal.Size(nan))
    bt.signal(Signal.Size(2))
    bt.on_bar_close()
    with pytest.raises(BaseException) as excinfo:
        next(bt)
    assert str(internal_failure(excinfo)) == "InvalidTradeSize(NaN)"
    # The failing order is dropped, the later one stays queued, and no equity is written.
    assert math.isnan(bt.equity) and len(bt.equity_list) == 3
    assert [t.size for t in bt.open_trades] == [1.0]
    bt.on_bar_close()
    assert next(bt) == 3
    assert [t.size for t in bt.open_trades] == [1.0, 2.0]
    assert bt.equity == 1000.0


def test_on_close_a_nan_order_fails_in_the_bar_close_step():
    bt = Backtest(daily_ctx(flat(4)), process_orders_on_close=True)
    bt.signal_list([Signal.Size(1), None])
    next(bt)
    bt.signal(Signal.Size(nan))
    with pytest.raises(BaseException) as excinfo:
        bt.on_bar_close()
    assert str(internal_failure(excinfo)) == "InvalidTradeSize(NaN)"
    assert math.isnan(bt.equity) and [t.size for t in bt.open_trades] == [1.0]


def test_a_nan_order_without_trades_fails_when_nothing_guards_the_size():
    bt = Backtest(daily_ctx(flat(3)))
    with pytest.raises(BaseException) as excinfo:
        bt.signal_list([Signal.Size(nan), None, None])
    assert str(internal_failure(excinfo)) == "InvalidTradeSize(NaN)"
    assert bt.ctx.bar_index == 1 and bt.trades == []


def test_a_nan_order_is_dropped_silently_when_min_qty_guards_it():
    bt = run(flat(3), [Signal.Size(nan)], sym(min_qty=0.001))
    assert bt.trades == [] and bt.equity_list == [1000.0] * 3


# --- Ratios -------------------------------------------------------------------------------------


@pytest.fixture
def falling():
    """Equity 1000, 1100, 990, 693: returns about 0.1, -0.1, -0.3."""
    return run([(10, 10), (10, 11), (10, 9.9), (10, 6.93)], [Signal.Size(100)])


@pytest.mark.parametrize("rfr", [0.0, 0.05])
def test_sharpe_and_sortino(falling, rfr):
    r = falling.returns_list
    assert r == pytest.approx([0.1, -0.1, -0.3])
    mean = sum(r) / 3
    std = math.sqrt(sum((x - mean) ** 2 for x in r) / 3)
    assert falling.sharpe_ratio(rfr) == pytest.approx((mean - rfr) / std)
    assert falling.sortino_ratio(rfr) == pytest.approx((-0.1 - rfr) / 0.1)


def test_ratios_without_spread_are_nan():
    one_negative = run([(10, 10), (10, 11), (10, 10.5)], [Signal.Size(100)])
    assert math.isnan(one_negative.sortino_ratio(0.0))
    steady = run(flat(4), [])
    assert math.isnan(steady.sharpe_ratio(0.0))
    with pytest.raises(TypeError, match="^argument 'rfr': "):
        steady.sharpe_ratio("x")


# --- Iteration, batches and skip ----------------------------------------------------------------


def test_iteration_yields_each_bar_once():
    bt = Backtest(daily_ctx(flat(3)))
    assert iter(bt) is bt
    assert list(bt) == [0, 1, 2]
    assert len(bt.equity_list) == 3 and len(bt) == 3
    with pytest.raises(StopIteration) as excinfo:
        next(bt)
    assert excinfo.value.args == ("No more items",)


def test_iteration_with_signals_matches_signal_list():
    signals = [Signal.Size(2), None, Signal.Long(), Signal.CloseAll()]
    batch = run(ROWS, signals)
    bt = Backtest(daily_ctx(ROWS))
    for i in bt:
        if signals[i] is not None:
            bt.signal(signals[i])
        bt.on_bar_close()
    assert bt.equity_list == batch.equity_list
    assert [t.to_dict() for t in bt.trades] == [t.to_dict() for t in batch.trades]


def test_signal_list_stops_at_the_last_bar():
    bt = run(flat(2), [None, None, Signal.Size(1), Signal.Size(1)])
    assert bt.trades == [] and len(bt.equity_list) == 2


def test_signal_dict_keys_are_steps():
    bt = Backtest(daily_ctx(flat(4)))
    bt.signal_dict({2: Signal.CloseAll(), 0: Signal.Size(1), 10: Signal.Size(5)})
    (trade,) = bt.closed_trades
    assert (trade.entry.fill_bar_index, trade.exit.fill_bar_index) == (1, 3)
    assert bt.open_trades == []


class Index:
    """A key distinct from the int it stands for: its own hash, equal only to itself."""

    def __init__(self, value):
        self.value = value

    def __index__(self):
        return self.value


def test_signal_dict_keys_naming_one_step_keep_the_last_and_lose_no_later_signal():
    bt = Backtest(daily_ctx(flat(4)))
    bt.signal_dict({0: Signal.Size(1), Index(0): Signal.Size(2), 2: Signal.CloseAll()})
    (trade,) = bt.closed_trades
    assert trade.size == 2
    assert (trade.entry.fill_bar_index, trade.exit.fill_bar_index) == (1, 3)


def test_signal_dict_on_a_stepped_cursor_counts_from_the_next_bar():
    bt = Backtest(daily_ctx(flat(4)))
    next(bt)
    bt.signal_dict({0: Signal.Size(1)})
    assert bt.open_trades[0].entry.fill_bar_index == 2


@pytest.mark.parametrize(
    "signals, error",
    [
        pytest.param({-1: Signal.Long()}, OverflowError, id="a negative key overflows"),
        pytest.param({1.5: Signal.Long()}, TypeError, id="a float key is refused"),
        pytest.param({0: None}, TypeError, id="a None value is refused"),
        pytest.param([Signal.Long()], TypeError, id="a list is not a dict"),
    ],
)
def test_signal_dict_refuses_bad_input_and_changes_nothing(signals, error):
    bt = Backtest(daily_ctx(flat(3)))
    with pytest.raises(error) as excinfo:
        bt.signal_dict(signals)
    if error is TypeError:
        assert str(excinfo.value).startswith("argument 'signals': ")
    assert bt.equity_list == [] and bt.ctx.is_initialized is False


@pytest.mark.parametrize(
    "signals",
    [
        pytest.param("ab", id="a str is not a sequence of signals"),
        pytest.param([Signal.Long(), 5], id="an element that is not a Signal"),
        pytest.param(5, id="an int"),
    ],
)
def test_signal_list_refuses_bad_input_and_changes_nothing(signals):
    bt = Backtest(daily_ctx(flat(3)))
    with pytest.raises(TypeError, match="^argument 'signals': "):
        bt.signal_list(signals)
    assert bt.equity_list == [] and bt.ctx.is_initialized is False


def test_signal_list_takes_any_sequence():
    bt = Backtest(daily_ctx(flat(3)))
    bt.signal_list((Signal.Size(1), None))
    assert len(bt.open_trades) == 1 and len(bt.equity_list) == 2


@pytest.fixture
def on_bar_5():
    bt = Backtest(daily_ctx(flat(10)))
    for _ in range(6):
        next(bt)
    return bt


@pytest.mark.parametrize(
    "skip, bar, slots",
    [
        pytest.param(CtxSkip.bars(3), 8, 9, id="bars(3) runs bars 6 to 8"),
        pytest.param(CtxSkip.bar_index(2), 5, 6, id="a target behind the cursor changes nothing"),
        pytest.param(CtxSkip.end(), 9, 10, id="end runs to the last bar"),
        pytest.param(CtxSkip.bar_index(100), 9, 10, id="a target past the end stops at the last bar"),
    ],
)
def test_skip_runs_bar_steps_up_to_the_target(on_bar_5, skip, bar, slots):
    on_bar_5.skip(skip)
    assert on_bar_5.ctx.bar_index == bar
    assert len(on_bar_5.equity_list) == slots


def test_skip_on_a_fresh_cursor_runs_from_bar_0():
    bt = Backtest(daily_ctx(flat(5)))
    bt.signal(Signal.Size(1))
    bt.skip(CtxSkip.bar_index(2))
    assert bt.ctx.bar_index == 2 and len(bt.equity_list) == 3
    assert bt.open_trades[0].entry.fill_bar_index == 0


def test_skip_on_an_empty_store_does_nothing():
    bt = Backtest(v.Ctx())
    bt.skip(CtxSkip.end())
    assert bt.equity_list == []
    with pytest.raises(TypeError, match="^argument 'skip': "):
        bt.skip(5)


# --- The shared cursor --------------------------------------------------------------------------


def test_backtest_and_ctx_move_one_cursor():
    ctx = daily_ctx(flat(4))
    bt = Backtest(ctx)
    assert ctx.next() == 0
    assert next(bt) == 1
    assert ctx.bar_index == 1
    view = bt.ctx
    assert type(view) is v.Ctx and view is not ctx
    assert view.next() == 2
    assert list(ctx) == [3]
    assert list(bt) == []
    ctx.reset()
    assert list(bt) == [0, 1, 2, 3]


def test_a_backtest_starts_where_the_cursor_stands():
    ctx = daily_ctx(flat(4))
    ctx.next()
    ctx.next()
    bt = run(flat(4), [])
    bt2 = Backtest(ctx)
    bt2.signal_list([None] * 4)
    assert len(bt.equity_list) == 4 and len(bt2.equity_list) == 2


def test_len_counts_the_store_not_the_bars_left():
    ctx = daily_ctx(flat(3))
    bt = Backtest(ctx)
    list(bt)
    assert len(bt) == 3
    ctx.ohlcv.push(v.OhlcvBar(open=10.0, close=10.0))
    assert len(bt) == 4 and next(bt) == 3


# --- Construction and errors --------------------------------------------------------------------


@pytest.mark.parametrize(
    "kwargs, name",
    [
        pytest.param({"initial_capital": "x"}, "initial_capital", id="a text capital"),
        pytest.param({"process_orders_on_close": 1}, "process_orders_on_close", id="1 is not a bool"),
        pytest.param({"debug": None}, "debug", id="None is not a bool"),
    ],
)
def test_constructor_checks_its_arguments(kwargs, name):
    with pytest.raises(TypeError, match=f"^argument '{name}': "):
        Backtest(daily_ctx(ROWS), **kwargs)


def test_constructor_refuses_anything_but_a_ctx():
    with pytest.raises(TypeError, match="^argument 'ctx': 'int' object cannot be converted to 'Ctx'$"):
        Backtest(5)
    assert Backtest.__text_signature__ == "(ctx, initial_capital=1000.0, process_orders_on_close=False, debug=False)"
    assert Backtest(daily_ctx(ROWS), -5, debug=True).initial_capital == -5.0


def test_signal_refuses_anything_but_a_signal():
    bt = Backtest(daily_ctx(ROWS))
    with pytest.raises(TypeError, match="^argument 'signal': 'int' object cannot be converted to 'Signal'$"):
        bt.signal(5)


def test_bar_steps_without_a_bar_fail():
    bt = Backtest(v.Ctx())
    bt.signal_list([Signal.Long()])
    assert bt.equity_list == []
    # The bar-open step appends its two slots before it reads the bar.
    with pytest.raises(BaseException) as excinfo:
        bt.on_bar_open()
    internal_failure(excinfo)
    assert len(bt.equity_list) == 1 and math.isnan(bt.equity_list[0])
    assert len(bt.net_equity_list) == 1 and math.isnan(bt.net_equity_list[0])
    with pytest.raises(BaseException) as excinfo:
        bt.on_bar_close()
    internal_failure(excinfo)
    assert len(bt.equity_list) == 1 and bt.trades == []


def test_properties_are_read_only():
    bt = Backtest(daily_ctx(ROWS))
    with pytest.raises(AttributeError):
        bt.equity = 5.0
    assert not hasattr(bt, "debug")
    assert Backtest.net_equity.__doc__ == "`initial_capital + net_profit`"


def test_a_backtest_is_bound_to_its_thread():
    bt = Backtest(daily_ctx(ROWS))
    error = run_on_thread(lambda: bt.equity)
    assert is_internal_failure(error)
    assert "vurek_core::backtest_py::PyBacktest is unsendable, but sent to another thread" in str(error)


# --- Sizes the engine computes stay finite ----------------------------------------------------


def test_a_zero_close_sizes_no_order_and_the_position_still_closes():
    # Flat on a close of 0: the long would be infinite, so it is not placed.
    bt = run([(10, 0), (10, 10), (10, 10), (10, 10)], [Signal.Long(), Signal.Short(), Signal.CloseAll()])
    assert bt.position_size == 0.0 and len(bt.open_trades) == 0
    (trade,) = bt.closed_trades
    assert trade.size == -100.0 and (trade.entry.fill_bar_index, trade.exit.fill_bar_index) == (2, 3)


@pytest.mark.parametrize(
    "fields, size",
    [({"min_qty": 0.001, "price_scale": 1e307}, 50.0), ({"min_tick": 1e300}, None)],
    ids=["a price scale that overflows the rounding keeps the size",
         "a tick that rounds the price to zero sizes nothing"],
)
def test_huge_symbol_scales_leave_the_backtest_closable(fields, size):
    signals = [Signal.Size(50.0) if size else Signal.Long(), Signal.CloseAll()]
    bt = run(flat(4), signals, sym=sym(**fields))
    assert bt.position_size == 0.0 and len(bt.open_trades) == 0
    assert [t.size for t in bt.closed_trades] == ([size] if size else [])


def test_equity_pct_before_any_price_sizes_nothing_instead_of_a_nan_order():
    # No price is known before the first step: the size would be NaN, an engine-computed size
    # that is not finite, so nothing is queued.
    bt = Backtest(daily_ctx(flat(3)))
    bt.signal(Signal.Long())
    bt.signal(Signal.Size(1))
    bt.signal_list([None, None, None])
    (trade,) = bt.trades
    assert trade.size == 1.0 and trade.entry.id is None
    assert trade.entry.order_bar_index == 18446744073709551615
