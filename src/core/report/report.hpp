// The terminal report of a backtest: a metrics table, a coloured summary table and a line chart
// of the net equity, printed to the process's standard output stream.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "core/engine/backtest.hpp"
#include "core/report/table.hpp"

namespace vurek {

// What the report reads of a backtest and its instrument.
struct ReportInput {
  double initial_capital = 0;
  double net_profit = 0;
  double gross_profit = 0;
  double gross_loss = 0;  // a positive sum
  double open_profit = 0;
  uint64_t winning_trades = 0;
  uint64_t losing_trades = 0;
  uint64_t closed_trades = 0;
  std::span<const double> equity_list;
  std::span<const double> net_equity_list;
  std::optional<std::string> currency;
};

// Mean over population standard deviation of the simple returns of `equity`, and the same over
// the deviation of the negative returns only; NaN without returns or with a zero deviation.
double report_sharpe(std::span<const double> equity);
double report_sortino(std::span<const double> equity);

// The blocks of the report, each without its final line break.
std::string metrics_table_text(const ReportInput& in, const term::Output& out);
std::string summary_table_text(const ReportInput& in, const term::Output& out);
// The chart's text ends with its own line break.
std::string net_equity_chart_text(const ReportInput& in);

// Reads the report's figures from a backtest and the currency from its Ctx record (in shared
// use); the lists are viewed, not copied, so `bt` must outlive the result.
ReportInput report_input(const Backtest& bt);

// Writes all of `text` to file descriptor 1, waiting while it is full; a failed write is an
// InternalError.
void write_stdout(const std::string& text);

// Hands each finished block of the report to the writer.
using ReportWriter = void (*)(const std::string& text);

// Prints the three blocks through `write`, each once it is built, each followed by one line
// break.
void print_report(const ReportInput& in, ReportWriter write = &write_stdout);

// `Backtest.display()`: the report of `bt` on the standard output.
void display_backtest(const Backtest& bt, ReportWriter write = &write_stdout);

}  // namespace vurek
