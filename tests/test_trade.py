import pytest

import vurek_core as v
from conftest import daily_ctx
from vurek_core import Signal, Trade, TradeDirection, TradeEvent


@pytest.fixture
def long_and_short():
    """A closed long (entry 10 at bar 1, exit 13 at bar 3) and an open short of -2 entered at 13."""
    bt = v.Backtest(daily_ctx([(9, 9), (10, 11), (12, 12), (13, 14), (15, 16)]))
    bt.signal_list([Signal.Size(1), None, Signal.Size(-3)])
    bt.skip(v.CtxSkip.end())
    return bt


@pytest.mark.parametrize("cls", [Trade, TradeEvent, TradeDirection])
def test_no_constructor(cls):
    with pytest.raises(TypeError, match=f"^No constructor defined for {cls.__name__}$"):
        cls()
    assert cls.__doc__ is None


def test_closed_and_open_trade_read_back(long_and_short):
    bt = long_and_short
    short, closed = bt.trades
    assert closed.is_closed and not closed.is_active
    assert short.is_active and not short.is_closed
    assert closed.to_dict() == {
        "size": 1.0,
        "pnl": 3.0,
        "entry": {"id": None, "order_bar_index": 0, "fill_bar_index": 1, "price": 10.0, "comment": None},
        "exit": {"id": None, "order_bar_index": 2, "fill_bar_index": 3, "price": 13.0, "comment": None},
    }
    # The open short is marked to the last close: -2 * (16 - 13).
    assert short.to_dict() == {
        "size": -2.0,
        "pnl": -6.0,
        "entry": {"id": None, "order_bar_index": 2, "fill_bar_index": 3, "price": 13.0, "comment": None},
        "exit": None,
    }
    assert list(short.to_dict()) == ["size", "pnl", "entry", "exit"]
    assert list(short.entry.to_dict()) == ["id", "order_bar_index", "fill_bar_index", "price", "comment"]


def test_reads_are_copies(long_and_short):
    trade = long_and_short.closed_trades[0]
    first, second = trade.entry, trade.entry
    assert first is not second
    assert first.to_dict() == second.to_dict()
    assert long_and_short.closed_trades[0] is not trade
    with pytest.raises(AttributeError):
        trade.size = 5.0


def test_direction_of_a_trade(long_and_short):
    short, closed = long_and_short.trades
    assert closed.direction == TradeDirection.Long
    assert closed.direction is not TradeDirection.Long
    assert short.direction == TradeDirection.Short
    assert short.direction != TradeDirection.Long


@pytest.mark.parametrize(
    "left, right, equal",
    [
        pytest.param(TradeDirection.Short, -1, True, id="Short equals -1"),
        pytest.param(TradeDirection.Long, True, True, id="Long equals True"),
        pytest.param(TradeDirection.Long, 1.0, False, id="a float is never equal"),
        pytest.param(TradeDirection.Long, "Long", False, id="a text is never equal"),
        pytest.param(TradeDirection.Long, 2**70, False, id="an int beyond 64 bits is never equal"),
        pytest.param(1, TradeDirection.Long, True, id="an int on the left compares too"),
    ],
)
def test_direction_comparison(left, right, equal):
    assert (left == right) is equal
    assert (left != right) is (not equal)


def test_direction_values():
    assert TradeDirection.Long is TradeDirection.Long
    assert repr(TradeDirection.Long) == "TradeDirection.Long"
    assert repr(TradeDirection.Short) == "TradeDirection.Short"
    assert int(TradeDirection.Long) == 1 and int(TradeDirection.Short) == -1
    with pytest.raises(TypeError):
        TradeDirection.Long < TradeDirection.Short
    with pytest.raises(TypeError):
        hash(TradeDirection.Long)


def test_size_is_documented():
    assert Trade.size.__doc__.startswith("the direction and the number of contracts")
