import math

import pytest

import vurek_core as v

inf = math.inf
NAMES = [
    "expectancy", "expectancy_score", "pnl", "profit_factor", "long_net_profit_ratio", "win_rate",
    "avg_trade", "avg_winning_trade", "avg_losing_trade", "avg_win_loss_ratio", "sharpe_ratio",
    "sortino_ratio", "omega_ratio", "net_profit_pct", "gross_profit_pct", "gross_loss_pct",
    "long_net_profit_pct", "short_net_profit_pct", "accuracy", "precision", "recall", "f1",
]


def test_functions_follow_the_classes_in_their_fixed_order():
    assert v.__all__[-len(NAMES):] == NAMES
    assert v.__all__[-len(NAMES) - 1] == "_get_core_version"


@pytest.mark.parametrize(
    "fn, signature",
    [
        (v.f1, "(precision, recall)"),
        (v.accuracy, "(tp_count, fp_count, fn_count, tn_count)"),
        (v.expectancy, "(pnl)"),
        (v.omega_ratio, "(positive_returns_sum, negative_returns_sum, risk_free_rate)"),
        (v.win_rate, "(profitable_trades, total_trades)"),
    ],
)
def test_documentation_is_the_signature_only(fn, signature):
    assert fn.__text_signature__ == signature
    assert fn.__doc__ in (None, "")


@pytest.mark.parametrize(
    "call, expected",
    [
        pytest.param(lambda: v.f1(0.5, 0.5), 0.5, id="f1 of equal scores"),
        pytest.param(lambda: v.f1(0.0, 0.0), math.nan, id="f1 of zeros is nan"),
        pytest.param(lambda: v.f1(-0.0, 0.0), math.nan, id="f1 guards negative zero too"),
        pytest.param(lambda: v.recall(0, 0), math.nan, id="recall 0/0 is nan"),
        pytest.param(lambda: v.recall(1, -1), inf, id="recall over zero is infinite"),
        pytest.param(lambda: v.precision(0, 0), math.nan, id="precision 0/0 is nan"),
        pytest.param(lambda: v.precision(3, 1), 0.75, id="precision"),
        pytest.param(lambda: v.accuracy(0, 0, 0, 0), math.nan, id="accuracy 0/0 is nan"),
        pytest.param(lambda: v.accuracy(3, 1, 1, 5), 0.8, id="accuracy"),
        pytest.param(lambda: v.net_profit_pct(250.0, 1000.0), 0.25, id="percentages are fractions"),
        pytest.param(lambda: v.net_profit_pct(100.0, 0.0), inf, id="net_profit_pct is unguarded"),
        pytest.param(lambda: v.gross_loss_pct(-5.0, 0.0), -inf, id="gross_loss_pct keeps the sign"),
        pytest.param(lambda: v.gross_profit_pct(10.0, 100.0), 0.1, id="gross_profit_pct"),
        pytest.param(lambda: v.long_net_profit_pct(-10.0, 100.0), -0.1, id="long_net_profit_pct"),
        pytest.param(lambda: v.short_net_profit_pct(30.0, 100.0), 0.3, id="short_net_profit_pct"),
        pytest.param(lambda: v.omega_ratio(5.0, 0.0, 0.0), math.nan, id="omega guards zero"),
        pytest.param(lambda: v.omega_ratio(5.0, 2.0, 1.0), 2.0, id="omega"),
        pytest.param(lambda: v.sortino_ratio(0.1, 0.0, 0.0), math.nan, id="sortino guards zero"),
        pytest.param(lambda: v.sharpe_ratio(0.1, 0.0, 0.0), math.nan, id="sharpe guards zero"),
        pytest.param(lambda: v.sharpe_ratio(0.1, 0.2, 0.0), 0.5, id="sharpe"),
        pytest.param(lambda: v.sharpe_ratio(0.3, 0.2, 0.1), (0.3 - 0.1) / 0.2, id="sharpe less the rate"),
        pytest.param(lambda: v.sharpe_ratio(0.1, math.nan, 0.0), math.nan, id="a nan stdev is no guard"),
        pytest.param(lambda: v.avg_win_loss_ratio(4.0, 0.0), math.nan, id="win/loss ratio guards zero"),
        pytest.param(lambda: v.avg_win_loss_ratio(4.0, -2.0), -2.0, id="win/loss ratio keeps the sign"),
        pytest.param(lambda: v.avg_losing_trade(-10.0, 4), -2.5, id="avg losing keeps the sign"),
        pytest.param(lambda: v.avg_losing_trade(10.0, 0), math.nan, id="avg losing of no trades"),
        pytest.param(lambda: v.avg_winning_trade(10.0, 0), math.nan, id="avg winning of no trades"),
        pytest.param(lambda: v.avg_winning_trade(10.0, 4), 2.5, id="avg winning"),
        pytest.param(lambda: v.avg_trade(100.0, 0), math.nan, id="avg trade of no trades"),
        pytest.param(lambda: v.avg_trade(100.0, 4), 25.0, id="avg trade"),
        pytest.param(lambda: v.win_rate(3, 0), math.nan, id="win rate of no trades"),
        pytest.param(lambda: v.win_rate(3, 4), 0.75, id="win rate"),
        pytest.param(lambda: v.long_net_profit_ratio(100.0, -50.0), 2.0, id="long/short ratio"),
        pytest.param(lambda: v.long_net_profit_ratio(100.0, 0.0), math.nan, id="long/short guards zero"),
        pytest.param(lambda: v.profit_factor(10.0, 0.0), math.nan, id="profit factor guards zero"),
        pytest.param(lambda: v.profit_factor(10.0, 4.0), 2.5, id="profit factor"),
        pytest.param(lambda: v.pnl(2.0, 10.0, 12.0), 4.0, id="pnl of a long"),
        pytest.param(lambda: v.pnl(-2.0, 10.0, 12.0), -4.0, id="pnl of a short"),
        pytest.param(lambda: v.expectancy_score(0.5, 20.0), 10.0, id="expectancy score takes float bars"),
        pytest.param(lambda: v.f1(precision=0.5, recall=0.5), 0.5, id="arguments by keyword"),
    ],
)
def test_formulas_and_guards(call, expected):
    result = call()
    assert type(result) is float
    if math.isnan(expected):
        assert math.isnan(result)
    else:
        assert result == expected


@pytest.mark.parametrize(
    "pnl, expected",
    [
        pytest.param([], math.nan, id="an empty list"),
        pytest.param([1.0, 2.0], math.nan, id="no losses"),
        pytest.param([-1.0, -2.0], math.nan, id="no wins"),
        pytest.param([10.0, -5.0], 0.5, id="a single win is kept"),
        pytest.param([10.0, 5.0, -5.0], 0.5, id="the smallest win is left out"),
        pytest.param([3.0, 1.0, 2.0, -1.0, -3.0], 0.125, id="wins 3 and 2 remain"),
        pytest.param([5.0, 0.0], inf, id="zero counts as a loss"),
        pytest.param([1.0, math.nan, -1.0], math.nan, id="a nan is a loss and spoils the sum"),
        pytest.param((10.0, -5.0), 0.5, id="a tuple is a sequence"),
        pytest.param([2.0, 2.0, 2.0, -1.0], 2.0 / 3.0 * 2.0 - 1.0 / 3.0, id="one of equal smallest wins goes"),
    ],
)
def test_expectancy(pnl, expected):
    result = v.expectancy(pnl)
    if math.isnan(expected):
        assert math.isnan(result)
    else:
        assert result == pytest.approx(expected)


@pytest.mark.parametrize(
    "call, error, text",
    [
        pytest.param(lambda: v.avg_trade(100.0, -1), OverflowError, None, id="a negative count overflows"),
        pytest.param(lambda: v.avg_trade(100.0, 2.0), TypeError, "argument 'closed_trades': ", id="a float count"),
        pytest.param(lambda: v.win_rate(-1, 3), OverflowError, None, id="a negative win count"),
        pytest.param(lambda: v.pnl(1.0, "x", 2.0), TypeError, "argument 'entry_price': ", id="a text float"),
        pytest.param(lambda: v.expectancy("12"), TypeError, "argument 'pnl': ", id="a str is no sequence"),
        pytest.param(lambda: v.expectancy(5), TypeError, "argument 'pnl': ", id="an int is no sequence"),
        pytest.param(lambda: v.expectancy([1.0, "x"]), TypeError, "argument 'pnl': ", id="a bad element"),
        pytest.param(lambda: v.f1(0.5), TypeError, None, id="a missing argument"),
        pytest.param(lambda: v.f1(0.5, 0.5, 0.5), TypeError, None, id="too many arguments"),
        pytest.param(lambda: v.f1(0.5, precision=0.5), TypeError, None, id="a repeated argument"),
    ],
)
def test_argument_errors(call, error, text):
    with pytest.raises(error) as excinfo:
        call()
    if text:
        assert str(excinfo.value).startswith(text)
