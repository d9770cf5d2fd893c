import io
import math
import os
import pathlib
import re
import struct
import subprocess
import sys
import textwrap

import pytest

import vurek_core as vc
from conftest import minute_ctx

ESCAPE = re.compile(r"\x1b\[[0-9;]*m")
BLANK_DOTS = "\u2800"


def make_ctx(opens, closes=None, currency="USD"):
    sym = vc.Sym()
    sym.currency = currency
    return minute_ctx(opens, closes, sym)


def round_trips(pairs, initial_capital=1000.0, currency="USD"):
    """A backtest with one long of 1 per (entry, exit) pair, entered and left at bar opens."""
    opens = [100.0] + [p for pair in pairs for p in pair]
    bt = vc.Backtest(make_ctx(opens, currency=currency), initial_capital=initial_capital)
    bt.signal_list([vc.Signal.Size(1.0), vc.Signal.CloseAll()] * len(pairs) + [None])
    return bt


def held_long(closes):
    """A long of 1 entered at the open of bar 1 (price 100) and marked at each close."""
    bt = vc.Backtest(make_ctx([100.0] * len(closes), closes))
    bt.signal_list([vc.Signal.Size(1.0)] + [None] * (len(closes) - 1))
    return bt


def report(bt, capfd):
    """The three blocks of the report: metrics lines, summary lines, chart lines."""
    capfd.readouterr()
    assert bt.display() is None
    out = capfd.readouterr().out
    assert out.endswith("\n\n")
    lines = out.split("\n")
    summary_top = next(i for i, line in enumerate(lines) if line.startswith("┌"))
    summary_end = next(i for i, line in enumerate(lines) if line.startswith("└"))
    return lines[:summary_top], lines[summary_top:summary_end + 1], lines[summary_end + 1:-2]


def metric(metrics, label):
    """The value lines of one metrics row."""
    for i, line in enumerate(metrics):
        cells = [c.strip() for c in line.strip("|").split("|")]
        if cells[0] == label:
            value = [cells[1]]
            for follow in metrics[i + 1:]:
                more = [c.strip() for c in follow.strip("|").split("|")]
                if follow.startswith("|-") or follow.startswith("+") or more[0]:
                    break
                value.append(more[1])
            return "\n".join(value)
    raise AssertionError(f"no row {label!r}")


def summary_values(summary):
    return [c.strip() for c in summary[3].strip("│").split("┆")]


NEW_METRICS = """\
+--------------------------+----------+
| Metric                   | Value    |
+=====================================+
| Net Profit               | 0.00 USD |
|                          | 0.00%    |
|--------------------------+----------|
| Gross Profit             | 0.00 USD |
|                          | 0.00%    |
|--------------------------+----------|
| Gross Loss               | 0.00 USD |
|                          | 0.00%    |
|--------------------------+----------|
| Sharpe Ratio             | NaN      |
|--------------------------+----------|
| Sortino Ratio            | NaN      |
|--------------------------+----------|
| Profit Factor            | NaN      |
|--------------------------+----------|
| Open P/L                 | 0.00 USD |
|--------------------------+----------|
| Total Closed Trades      | 0        |
|--------------------------+----------|
| Number Winning Trades    | 0        |
|--------------------------+----------|
| Number Losing Trades     | 0        |
|--------------------------+----------|
| % Profitable             | NaN%     |
|--------------------------+----------|
| Avg Trade                | NaN USD  |
|--------------------------+----------|
| Avg Winning Trade        | NaN USD  |
|--------------------------+----------|
| Avg Losing Trade         | NaN USD  |
|--------------------------+----------|
| Ratio Avg Win / Avg Loss | NaN      |
+--------------------------+----------+"""

NEW_SUMMARY = """\
┌────────────────┬─────────────────────┬──────────────┬───────────────┬───────────┐
│ Net Profit     ┆ Total Closed Trades ┆ % Profitable ┆ Profit Factor ┆ Avg Trade │
├╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌┼╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌┼╌╌╌╌╌╌╌╌╌╌╌╌╌╌┼╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌┼╌╌╌╌╌╌╌╌╌╌╌┤
│ 0.00 USD 0.00% ┆ 0                   ┆ NaN%         ┆ NaN           ┆ NaN USD   │
└────────────────┴─────────────────────┴──────────────┴───────────────┴───────────┘"""


def test_new_backtest_off_a_terminal_prints_plain_tables_sized_to_their_content(capfd):
    metrics, summary, chart = report(vc.Backtest(make_ctx([100.0, 101.0])), capfd)
    assert "\n".join(metrics) == NEW_METRICS
    assert "\n".join(summary) == NEW_SUMMARY
    assert len(chart) == 16
    assert all(set(row.split(" ")[0]) == {BLANK_DOTS} for row in chart[:15])


def test_report_goes_to_the_process_stream_not_to_sys_stdout(capfd, monkeypatch):
    replaced = io.StringIO()
    monkeypatch.setattr(sys, "stdout", replaced)
    vc.Backtest(make_ctx([100.0])).display()
    assert replaced.getvalue() == ""
    assert capfd.readouterr().out.startswith("+---")


def test_money_without_currency_ends_in_a_question_mark(capfd):
    bt = vc.Backtest(make_ctx([100.0], currency=None))
    metrics, summary, _ = report(bt, capfd)
    assert metric(metrics, "Net Profit") == "0.00 ?\n0.00%"
    assert metric(metrics, "Avg Trade") == "NaN ?"
    assert summary_values(summary)[0] == "0.00 ? 0.00%"


def test_trades_fill_every_row(capfd):
    # Wins of 10 and 5 and a loss of 3.
    bt = round_trips([(100.0, 110.0), (100.0, 105.0), (100.0, 97.0)])
    metrics, summary, _ = report(bt, capfd)
    rows = {
        "Net Profit": "12.00 USD\n1.20%",
        "Gross Profit": "15.00 USD\n1.50%",
        "Gross Loss": "3.00 USD\n0.30%",
        "Profit Factor": "5.000",
        "Open P/L": "0.00 USD",
        "Total Closed Trades": "3",
        "Number Winning Trades": "2",
        "Number Losing Trades": "1",
        "% Profitable": "66.67%",
        "Avg Trade": "4.00 USD",
        "Avg Winning Trade": "7.50 USD",
        "Avg Losing Trade": "3.00 USD",
        "Ratio Avg Win / Avg Loss": "2.50",
    }
    assert {label: metric(metrics, label) for label in rows} == rows
    assert summary_values(summary) == ["12.00 USD 1.20%", "3", "66.67%", "5.000", "4.00 USD"]


@pytest.mark.parametrize(
    "pairs, text",
    [
        ([(100, 101)] * 3 + [(100, 99)], "75.00%"),
        ([(100, 101)] * 2 + [(100, 99)] * 2, "50.00%"),
        ([(100, 101)] + [(100, 99)] * 3, "25.00%"),
        ([(100, 99)] * 2, "0.00%"),
    ],
    ids=["three wins in four", "two wins in four", "one win in four", "only losses"],
)
def test_share_of_winning_trades(capfd, pairs, text):
    metrics, summary, _ = report(round_trips(pairs), capfd)
    assert metric(metrics, "% Profitable") == text
    assert summary_values(summary)[2] == text


def test_no_losing_trade_gives_nan_profit_factor_and_ratio(capfd):
    metrics, summary, _ = report(round_trips([(100.0, 102.0)]), capfd)
    assert metric(metrics, "Profit Factor") == "NaN"
    assert metric(metrics, "Avg Losing Trade") == "NaN USD"
    assert metric(metrics, "Ratio Avg Win / Avg Loss") == "NaN"
    assert summary_values(summary)[3] == "NaN"


@pytest.mark.parametrize(
    "pairs, net, gross_loss",
    [
        ([(100.0, 102.0)], "inf%", "NaN%"),
        ([(100.0, 98.0)], "-inf%", "inf%"),
        ([], "NaN%", "NaN%"),
    ],
    ids=["a profit over no capital", "a loss over no capital", "nothing over no capital"],
)
def test_zero_capital_shares_are_infinite_or_nan(capfd, pairs, net, gross_loss):
    metrics, summary, _ = report(round_trips(pairs, initial_capital=0.0), capfd)
    assert metric(metrics, "Net Profit").split("\n")[1] == net
    assert metric(metrics, "Gross Loss").split("\n")[1] == gross_loss
    assert summary_values(summary)[0].endswith(" " + net)


@pytest.mark.parametrize(
    "exit_price, net",
    [(100.125, "0.12 USD"), (100.375, "0.38 USD"), (99.875, "-0.12 USD"),
     (100.025, "0.03 USD"), (100.035, "0.03 USD")],
    ids=["a half cent rounds down to the even digit", "a half cent rounds up to the even digit",
         "a negative half cent rounds to the even digit",
         "a profit a hair above 0.025 rounds up", "a profit a hair below 0.035 rounds down"],
)
def test_money_rounds_the_exact_value_ties_to_even(capfd, exit_price, net):
    metrics, _, _ = report(round_trips([(100.0, exit_price)]), capfd)
    assert metric(metrics, "Net Profit").split("\n")[0] == net


def python_ratios(equity):
    r = [(b - a) / a for a, b in zip(equity, equity[1:])]
    mean = sum(r) / len(r)
    sd = math.sqrt(sum((x - mean) ** 2 for x in r) / len(r))
    neg = [x for x in r if x < 0]
    nmean = sum(neg) / len(neg) if neg else math.nan
    nsd = math.sqrt(sum((x - nmean) ** 2 for x in neg) / len(neg)) if neg else math.nan
    return (mean / sd if sd else math.nan), (mean / nsd if nsd else math.nan)


@pytest.mark.parametrize(
    "closes, sortino_is_nan",
    [([100.0, 110.0, 105.0, 120.0], True), ([100.0, 110.0, 105.0, 95.0, 120.0], False)],
    ids=["one negative return leaves sortino undefined", "two negative returns define it"],
)
def test_risk_ratios_from_equity_returns(capfd, closes, sortino_is_nan):
    bt = held_long(closes)
    sharpe, sortino = python_ratios(bt.equity_list)
    metrics, _, _ = report(bt, capfd)
    assert metric(metrics, "Sharpe Ratio") == f"{sharpe:.3f}" == f"{bt.sharpe_ratio(0.0):.3f}"
    assert metric(metrics, "Sortino Ratio") == ("NaN" if sortino_is_nan else f"{sortino:.3f}")


def test_flat_equity_gives_nan_sharpe(capfd):
    bt = vc.Backtest(make_ctx([100.0, 100.0]))
    bt.signal_list([None, None])
    metrics, _, _ = report(bt, capfd)
    assert bt.equity_list == [1000.0, 1000.0]
    assert metric(metrics, "Sharpe Ratio") == "NaN"


def dots(chart):
    """The set of (x, y) dots drawn, y counted from the top."""
    on = set()
    for row, line in enumerate(chart[:15]):
        for col, ch in enumerate(line[:60]):
            bits = ord(ch) - 0x2800
            for bit, (dx, dy) in enumerate([(0, 0), (0, 1), (0, 2), (1, 0), (1, 1), (1, 2),
                                            (0, 3), (1, 3)]):
                if bits >> bit & 1:
                    on.add((2 * col + dx, 4 * row + dy))
    return on


def test_chart_frames_500_bars(capfd):
    opens = [100.0 + (i % 7) for i in range(500)]
    bt = vc.Backtest(make_ctx(opens))
    bt.signal_list([vc.Signal.Size(1.0) if i % 2 == 0 else vc.Signal.CloseAll()
                    for i in range(500)])
    _, _, chart = report(bt, capfd)
    net = bt.net_equity_list
    assert len(net) == 500 and len(chart) == 16
    assert all(len(row) >= 60 and set(row[:60]) <= {chr(c) for c in range(0x2800, 0x2900)}
               for row in chart[:15])
    assert chart[0][60:] == f" {max(net):.1f}"
    assert chart[14][60:] == f" {min(net):.1f}"
    assert all(len(row) == 60 for row in chart[1:14])
    assert chart[15].startswith("1.0 ") and chart[15].endswith(" 500.0") and len(chart[15]) == 60


def test_chart_joins_rising_net_equity_from_bottom_left_to_top_right(capfd):
    bt = round_trips([(100.0, 104.0), (100.0, 103.0), (100.0, 110.0)])
    _, _, chart = report(bt, capfd)
    on = dots(chart)
    assert (0, 59) in on and (119, 0) in on
    # Joined by segments: every dot column between the ends holds a dot.
    assert {x for x, _ in on} == set(range(120))
    assert chart[0].endswith(" 1017.0") and chart[14].endswith(" 1000.0")
    assert chart[15].startswith("1.0") and chart[15].endswith("7.0")


def test_chart_of_one_value_draws_no_segment(capfd):
    bt = vc.Backtest(make_ctx([100.0]))
    bt.signal_list([None])
    _, _, chart = report(bt, capfd)
    assert bt.net_equity_list == [1000.0]
    assert dots(chart) == set()
    assert chart[0].endswith(" 1000.0") and chart[14].endswith(" 1000.0")


def test_chart_marks_zero_with_a_dotted_axis(capfd):
    # Net equity falls from 1 to -1: the y range holds 0.
    bt = round_trips([(100.0, 98.0)], initial_capital=1.0)
    _, _, chart = report(bt, capfd)
    drawn = dots(chart)
    axis = [y for y in range(60) if sum(1 for x in range(0, 120, 2) if (x, y) in drawn) >= 55]
    assert len(axis) == 1


def test_unprocessed_nan_slot_is_printed_and_left_out_of_the_chart(capfd):
    # Between the bar-open and bar-close steps of the last bar, with orders processed on close.
    bt = vc.Backtest(make_ctx([100.0, 101.0, 102.0]), process_orders_on_close=True)
    for _ in range(2):
        next(bt)
        bt.on_bar_close()
    next(bt)
    assert bt.net_equity_list[:2] == [1000.0, 1000.0] and math.isnan(bt.net_equity_list[2])
    metrics, _, chart = report(bt, capfd)
    assert metric(metrics, "Sharpe Ratio") == "NaN"
    assert chart[0].endswith(" 1000.0") and chart[14].endswith(" 1000.0")
    assert len(dots(chart)) > 0


# On a terminal: run a child process whose standard output is a pseudo-terminal.
TERMINAL_CHILD = """
import sys
import textwrap
sys.path.insert(0, {tests!r})
import test_report
test_report.{scenario}.display()
"""


def on_terminal(scenario, columns, no_color=None):
    pty = pytest.importorskip("pty")
    import fcntl
    import termios

    master, slave = pty.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 40, columns, 0, 0))
    env = {k: v for k, v in os.environ.items() if k != "NO_COLOR"}
    if no_color is not None:
        env["NO_COLOR"] = no_color
    code = TERMINAL_CHILD.format(tests=str(pathlib.Path(__file__).parent), scenario=scenario)
    proc = subprocess.Popen([sys.executable, "-c", code], stdin=subprocess.DEVNULL, stdout=slave,
                            stderr=subprocess.PIPE, env=env)
    os.close(slave)
    chunks = []
    while True:
        try:
            data = os.read(master, 65536)
        except OSError:  # the child closed its side
            break
        if not data:
            break
        chunks.append(data)
    os.close(master)
    _, err = proc.communicate()
    assert proc.returncode == 0, err.decode()
    return b"".join(chunks).decode().replace("\r\n", "\n")


def three_wins_one_loss():
    return round_trips([(100, 101)] * 3 + [(100, 99)])


def losing_trades():
    return round_trips([(100, 101)] + [(100, 99)] * 3)


def table_lines(out):
    return [line for line in out.split("\n") if line[:1] in set("+|┌│├└")]


def test_terminal_tables_span_its_width_and_style_only_the_summary():
    out = on_terminal("three_wins_one_loss()", 100)
    lines = table_lines(out)
    assert all(len(ESCAPE.sub("", line)) == 100 for line in lines)
    metrics = [line for line in lines if line[0] in "+|"]
    assert not any("\x1b" in line for line in metrics)
    assert "\x1b[1mNet Profit\x1b[0m" in out
    assert "\x1b[1;32m2.00 USD 0.20%\x1b[0m" in out
    assert "\x1b[1;37m4\x1b[0m" in out
    assert "\x1b[1;32m75.00%\x1b[0m" in out
    assert "\x1b[1;32m3.000\x1b[0m" in out
    assert "\x1b[1;37m0.50 USD\x1b[0m" in out


def new_backtest():
    return vc.Backtest(make_ctx([100.0, 101.0]))


def one_win():
    return round_trips([(100, 102)])


def even_trades():
    return round_trips([(100, 101), (100, 99)])


def styled(text, colour):
    return f"\x1b[1;{colour}m{text}\x1b[0m"


RED, GREEN, WHITE = 31, 32, 37


@pytest.mark.parametrize(
    "scenario, cells",
    [
        ("losing_trades()", [("-2.00 USD -0.20%", RED), ("4", WHITE), ("25.00%", RED),
                             ("0.333", RED), ("-0.50 USD", WHITE)]),
        ("even_trades()", [("0.00 USD 0.00%", WHITE), ("2", WHITE), ("50.00%", WHITE),
                           ("1.000", WHITE), ("0.00 USD", WHITE)]),
        ("one_win()", [("2.00 USD 0.20%", GREEN), ("1", WHITE), ("100.00%", GREEN),
                       ("NaN", WHITE), ("2.00 USD", WHITE)]),
        ("new_backtest()", [("0.00 USD 0.00%", WHITE), ("0", WHITE), ("NaN%", WHITE),
                            ("NaN", WHITE), ("NaN USD", WHITE)]),
    ],
    ids=["losses are red", "break-even figures are white",
         "a gain is green and a profit factor without losses is white",
         "a new backtest is all white"],
)
def test_terminal_colours_follow_the_figures(scenario, cells):
    out = on_terminal(scenario, 100)
    for text, colour in cells:
        assert styled(text, colour) in out


@pytest.mark.parametrize("no_color, coloured", [("1", False), ("", True)],
                         ids=["NO_COLOR set leaves bold only", "an empty NO_COLOR changes nothing"])
def test_no_color(no_color, coloured):
    out = on_terminal("three_wins_one_loss()", 100, no_color=no_color)
    assert ("\x1b[1;32m75.00%\x1b[0m" in out) == coloured
    assert ("\x1b[1m75.00%\x1b[0m" in out) == (not coloured)
    assert "\x1b[1mNet Profit\x1b[0m" in out


def test_narrow_terminal_wraps_cells_to_fit():
    out = on_terminal("three_wins_one_loss()", 50)
    lines = table_lines(out)
    assert all(len(ESCAPE.sub("", line)) == 50 for line in lines)
    plain = ESCAPE.sub("", out)
    for word in ("Total", "Closed", "Trades", "75.00%", "3.000"):
        assert word in plain


def test_failed_write_to_the_standard_output_is_an_internal_failure():
    code = """
import os, sys
sys.path.insert(0, {tests!r})
import test_report
bt = test_report.three_wins_one_loss()
os.close(1)
try:
    bt.display()
except BaseException as e:
    print(type(e).__name__, isinstance(e, Exception), e, file=sys.stderr)
""".format(tests=str(pathlib.Path(__file__).parent))
    proc = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True)
    assert proc.stderr.startswith("InternalFailure False ")
    assert "Bad file descriptor" in proc.stderr


def test_control_characters_of_the_currency_are_shown_escaped(capfd):
    bt = vc.Backtest(make_ctx([100.0, 101.0], currency="US\x1b]0;owned\x07D\t"))
    metrics, summary, _ = report(bt, capfd)
    text = "\n".join(metrics + summary)
    assert "\x1b" not in ESCAPE.sub("", text) and "\x07" not in text
    assert "0.00 US\\u{1b}]0;owned\\u{7}D\\t" in text


def test_a_report_larger_than_the_pipe_finishes_while_a_thread_drains_it():
    # Output-capturing tools read fd 1 through a pipe in a thread of the same process; the write
    # must not wait on that thread while holding the interpreter lock.
    code = textwrap.dedent(
        """
        import fcntl, os, sys, threading
        import vurek_core as vc
        r, w = os.pipe()
        fcntl.fcntl(w, fcntl.F_SETPIPE_SZ, 4096)
        os.dup2(w, 1)
        got = []
        def drain():
            while chunk := os.read(r, 65536):
                got.append(chunk)
        drainer = threading.Thread(target=drain, daemon=True)
        drainer.start()
        bars = [vc.OhlcvBar(open=float(i), close=float(i)) for i in range(300)]
        sym = vc.Sym()
        sym.currency = "C" * 5000  # the first block alone outgrows the pipe
        vc.Backtest(vc.Ctx(vc.Ohlcv.from_bars(bars), sym)).display()
        os.close(1)
        os.close(w)
        drainer.join(10)
        print(sum(map(len, got)) > 4096, file=sys.stderr)
        """
    )
    out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=30)
    assert out.stderr.strip().endswith("True"), out.stderr
