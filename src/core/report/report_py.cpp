// `Backtest.display()` and `Backtest.to_pine()`: the terminal report and the Pine Script export
// of the engine record behind a Python Backtest.
#include "core/engine/backtest_py.hpp"
#include "core/report/export.hpp"
#include "core/report/report.hpp"
#include "py/thread.hpp"

namespace vurek {

namespace {

// The block is a copy by then: other threads may run, and drain the stream this write waits
// on, while it blocks.
void write_without_interpreter_lock(const std::string& text) {
  py::WithoutInterpreterLock unlocked;
  write_stdout(text);
}

// Prints the terminal report to the process's standard output.
void backtest_display(const PyBacktest& bt) {
  display_backtest(*bt.record, &write_without_interpreter_lock);
}

// The Pine Script export text.
std::string backtest_to_pine(const PyBacktest& bt) { return backtest_pine(*bt.record); }

}  // namespace

void define_report_methods(py::ClassBuilder<BacktestClass>& b) {
  b.method<"to_pine($self)", &backtest_to_pine>();
  b.method<"display($self)", &backtest_display>();
}

}  // namespace vurek
