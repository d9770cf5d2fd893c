/*
 * Builds and prints the terminal report of a backtest. report_input copies the scalar figures,
 * views the equity lists and reads the currency. metrics_table_text, summary_table_text and
 * net_equity_chart_text each turn that input into one text block, computing ratios through the
 * metrics functions. print_report passes each block to a writer as soon as it is built, and
 * write_stdout, the default writer, loops until every byte has gone out.
 */
#include "core/report/report.hpp"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "base/failure.hpp"
#include "base/floatfmt.hpp"
#include "core/data/sym.hpp"
#include "core/engine/metrics.hpp"
#include "core/report/plot.hpp"

namespace vurek {

namespace {

// Each border set must decode to exactly 19 characters, one per role, or BorderSet construction
// fails; this one is plain ASCII, while the summary set below uses box-drawing characters.
constexpr const char* kMetricsBorders = "||--+==+|-+||++++++";
constexpr const char* kSummaryBorders = "││──╞═╪╡┆╌┼├┤┬┴┌┐└┘";

// Control characters of the currency are shown escaped, never sent raw to the terminal.
std::string currency_suffix(const ReportInput& in) {
  std::string suffix = " ";
  // A missing currency shows as ?; a present one passes through escaped_text.
  suffix += in.currency ? escaped_text(*in.currency) : std::string("?");
  return suffix;
}
std::string money(double x, const std::string& suffix) { return fixed_text(x, 2) + suffix; }
std::string percent(double x) { return fixed_text(x, 2) + "%"; }

// The figures the Backtest gives too, computed by the same metrics; NaN where a count is zero.
double win_share(const ReportInput& in) {
  // The total is winning plus losing trades, not closed_trades, so a closed trade counted as
  // neither does not lower the share.
  return metrics::win_rate(in.winning_trades, in.winning_trades + in.losing_trades);
}
double profit_factor(const ReportInput& in) {
  return metrics::profit_factor(in.gross_profit, in.gross_loss);
}
double avg_trade(const ReportInput& in) {
  return metrics::per_trade(in.net_profit, in.closed_trades);
}
double avg_winning(const ReportInput& in) {
  return metrics::per_trade(in.gross_profit, in.winning_trades);
}
double avg_losing(const ReportInput& in) {
  return metrics::per_trade(in.gross_loss, in.losing_trades);
}
double capital_share(double x, const ReportInput& in) {
  // pct_of_capital is scaled by 100 here before percent() appends the sign.
  return metrics::pct_of_capital(x, in.initial_capital) * 100;
}

}  // namespace

double report_sharpe(std::span<const double> equity) {
  // Equity values become returns first, and the risk-free rate is fixed at 0.
  return metrics::returns_sharpe(metrics::returns(equity), 0.0);
}

double report_sortino(std::span<const double> equity) {
  return metrics::returns_sortino(metrics::returns(equity), 0.0);
}

std::string metrics_table_text(const ReportInput& in, const term::Output& out) {
  const std::string suffix = currency_suffix(in);
  // The money amount and its share of capital form two lines in one cell, which the table draws as
  // two lines of the same row.
  auto money_share = [&](double x) {
    return money(x, suffix) + "\n" + percent(capital_share(x, in));
  };
  // Computed once because the win/loss ratio row reuses both averages.
  double avg_win = avg_winning(in), avg_loss = avg_losing(in);
  term::Table table{term::BorderSet(kMetricsBorders)};
  table.set_header({"Metric", "Value"});
  table.add_row({"Net Profit", money_share(in.net_profit)});
  table.add_row({"Gross Profit", money_share(in.gross_profit)});
  table.add_row({"Gross Loss", money_share(in.gross_loss)});
  table.add_row({"Sharpe Ratio", fixed_text(report_sharpe(in.equity_list), 3)});
  table.add_row({"Sortino Ratio", fixed_text(report_sortino(in.equity_list), 3)});
  table.add_row({"Profit Factor", fixed_text(profit_factor(in), 3)});
  table.add_row({"Open P/L", money(in.open_profit, suffix)});
  table.add_row({"Total Closed Trades", std::to_string(in.closed_trades)});
  table.add_row({"Number Winning Trades", std::to_string(in.winning_trades)});
  table.add_row({"Number Losing Trades", std::to_string(in.losing_trades)});
  table.add_row({"% Profitable", percent(100 * win_share(in))});
  table.add_row({"Avg Trade", money(avg_trade(in), suffix)});
  table.add_row({"Avg Winning Trade", money(avg_win, suffix)});
  table.add_row({"Avg Losing Trade", money(avg_loss, suffix)});
  table.add_row(
      {"Ratio Avg Win / Avg Loss", fixed_text(metrics::avg_win_loss_ratio(avg_win, avg_loss), 2)});
  return table.render(out);
}

// Unlike the metrics table this one has no header: the bold labels are an ordinary first row, so a
// row rule rather than a header rule separates them from the values.
std::string summary_table_text(const ReportInput& in, const term::Output& out) {
  using term::Cell;
  using term::Color;
  const std::string suffix = currency_suffix(in);
  // Green above the neutral value, red below it, white at it or for NaN.
  auto tone = [](double v, double neutral) {
    // NaN compares false both ways and lands on White; for example w = 0.6 against 0.5 is Green,
    // and a profit factor of 0.8 against 1 is Red.
    return v > neutral ? Color::Green : v < neutral ? Color::Red : Color::White;
  };
  double w = win_share(in);
  double p = profit_factor(in);
  term::Table table{term::BorderSet(kSummaryBorders)};
  table.add_row({Cell("Net Profit", true), Cell("Total Closed Trades", true),
                 Cell("% Profitable", true), Cell("Profit Factor", true), Cell("Avg Trade", true)});
  table.add_row({
      Cell(money(in.net_profit, suffix) + " " + percent(capital_share(in.net_profit, in)), true,
           tone(in.net_profit, 0)),
      Cell(std::to_string(in.closed_trades), true, Color::White),
      Cell(percent(100 * w), true, tone(w, 0.5)),
      Cell(fixed_text(p, 3), true, tone(p, 1)),
      Cell(money(avg_trade(in), suffix), true, Color::White),
  });
  return table.render(out);
}

std::string net_equity_chart_text(const ReportInput& in) {
  std::vector<term::ChartPoint> points;
  points.reserve(in.net_equity_list.size());
  for (size_t k = 0; k < in.net_equity_list.size(); ++k) {
    // Points are numbered from 1, so three equity values give x = 1, 2, 3 and the x range 1 to 3
    // set below.
    points.push_back({float(k + 1), float(in.net_equity_list[k])});
  }
  term::LineChart chart;
  // Without points the x range is empty; it is labelled 0 to 0.
  chart.x_min = points.empty() ? 0.0f : 1.0f;
  chart.x_max = float(points.size());
  return chart.draw(points);
}

void write_stdout(const std::string& text) {
  const char* p = text.data();
  size_t left = text.size();
  while (left > 0) {
    // A short write advances p by n, and the next turn writes the rest.
    ssize_t n = ::write(STDOUT_FILENO, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      // When a non-blocking stdout is full, poll waits with no timeout until it is writable and
      // the write is tried again; any other error fails with the system's message.
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        pollfd fd{STDOUT_FILENO, POLLOUT, 0};
        ::poll(&fd, 1, -1);
        continue;
      }
      fail(std::string("failed printing to stdout: ") + std::strerror(errno));
    }
    p += n;
    left -= size_t(n);
  }
}

void print_report(const ReportInput& in, ReportWriter write) {
  // The terminal settings are read once and shared by both tables.
  const term::Output out = term::Output::of_stdout();
  write(metrics_table_text(in, out) + "\n");
  write(summary_table_text(in, out) + "\n");
  write(net_equity_chart_text(in) + "\n");
}

ReportInput report_input(const Backtest& bt) {
  ReportInput in;
  in.initial_capital = bt.initial_capital;
  in.net_profit = bt.net_profit;
  in.gross_profit = bt.gross_profit;
  in.gross_loss = bt.gross_loss;
  in.open_profit = bt.open_profit;
  in.winning_trades = bt.winning_trades;
  in.losing_trades = bt.losing_trades;
  in.closed_trades = bt.closed_trades.size();
  in.equity_list = bt.equity_list;
  in.net_equity_list = bt.net_equity_list;
  // The lambda returns the currency by value, so the result holds its own copy taken inside the
  // read rather than a reference into the Ctx record.
  in.currency = bt.ctx.read([](const Ctx& c) { return c.sym.currency; });
  return in;
}

void display_backtest(const Backtest& bt, ReportWriter write) {
  print_report(report_input(bt), write);
}

}  // namespace vurek
