"""docs/backtest.md held to the module: every example of the page with its output, the table of
functions to the functions of `vurek_core` (names, order, arguments, stated values), and the
table of `Backtest` metrics with the list of its other getters to the class's getters, each
metric with the values the page states for its worked backtests."""
import re

import pytest

import vurek_core as vc
from doc_examples import DOCS, run_examples

DOC = DOCS / "backtest.md"
TEXT = DOC.read_text(encoding="utf-8")
CHECKED_VALUE = re.compile(r"`([^`]+)` → `([^`]+)`")


def table_rows(header):
    """The cells of each body row of the table whose header row is `header`."""
    lines = TEXT.splitlines()
    start = lines.index(header) + 2
    rows = []
    for line in lines[start:]:
        if not line.startswith("| "):
            break
        rows.append([c.strip() for c in line.strip().strip("|").split(" | ")])
    return rows


def code_name(cell):
    return re.fullmatch(r"`([^`]+)`", cell).group(1)


FUNCTION_ROWS = table_rows(
    "| Function | Arguments | What it computes | Unit | With no trades | Example |")
METRIC_ROWS = table_rows("| Getter | What it computes | Unit | In the example | Without trades |")
MODULE_FUNCTIONS = [n for n in vc.__all__ if not isinstance(getattr(vc, n), type)]


@pytest.fixture(scope="module")
def page():
    return run_examples(DOC)


def test_every_example_on_the_page_prints_what_it_shows(page):
    attempted, report, _ = page
    assert attempted > 0
    assert report == "", report


# ---- the functions of the module --------------------------------------------------------------


def test_the_function_table_names_every_function_of_the_module_in_order():
    assert [code_name(row[0]) for row in FUNCTION_ROWS] == MODULE_FUNCTIONS


@pytest.mark.parametrize("row", FUNCTION_ROWS, ids=lambda row: code_name(row[0]))
def test_function_arguments_are_those_of_its_signature(row):
    name, arguments = code_name(row[0]), row[1]
    stated = [] if arguments == "none" else re.findall(r"`(\w+)`", arguments)
    signature = getattr(vc, name).__text_signature__
    assert stated == re.findall(r"\w+", signature)


def function_examples():
    """(function name, expression, stated value) of each checked cell of the function table."""
    cases = []
    for row in FUNCTION_ROWS:
        name = code_name(row[0])
        no_trades, example = row[4], row[5]
        checked = CHECKED_VALUE.findall(no_trades) + CHECKED_VALUE.findall(example)
        assert len(checked) == (1 if no_trades == "—" else 2), name
        cases += [(name, expr, value) for expr, value in checked]
    return cases


@pytest.mark.parametrize("name, expr, value", function_examples(), ids=lambda v: v)
def test_function_examples_give_the_stated_values(name, expr, value):
    assert expr.startswith(name + "(")
    assert repr(eval(expr, dict(vars(vc)))) == value


@pytest.mark.parametrize("row", FUNCTION_ROWS, ids=lambda row: code_name(row[0]))
def test_percentages_are_fractions(row):
    name, unit = code_name(row[0]), row[3]
    if name.endswith("_pct") or name in ("win_rate", "accuracy", "precision", "recall", "f1"):
        assert unit == "fraction"


# ---- the getters of Backtest ------------------------------------------------------------------


def getters():
    return sorted(n for n, v in vars(vc.Backtest).items() if type(v).__name__ == "getset_descriptor")


def test_the_metric_table_and_the_other_getters_name_every_getter():
    metrics = [code_name(row[0]) for row in METRIC_ROWS]
    others_list = TEXT[TEXT.index("The other getters"):].split("\n\n")[1]
    others = [name for item in re.findall(r"^- (.*?):", others_list, re.M)
              for name in re.findall(r"`(\w+)`", item)]
    getters_named = [m for m in metrics if "(" not in m] + others
    assert sorted(getters_named) == getters()
    assert [m for m in metrics if "(" in m] == ["sharpe_ratio(0.0)", "sortino_ratio(0.0)"]


@pytest.mark.parametrize("row", METRIC_ROWS, ids=lambda row: code_name(row[0]))
def test_metrics_have_the_stated_values_in_the_example_and_without_trades(row, page):
    _, _, namespace = page
    metric, unit, in_example, without_trades = code_name(row[0]), row[2], row[3], row[4]
    for backtest, stated in ((namespace["bt"], in_example), (namespace["no_trades"], without_trades)):
        assert repr(eval("backtest." + metric)) == code_name(stated)
    assert namespace["no_trades"].closed_trades == namespace["no_trades"].open_trades == []
    if metric.endswith("_pct") or metric == "win_rate":
        assert unit == "fraction"
    if metric.startswith(("sharpe", "sortino")):
        assert unit == "ratio per bar"
