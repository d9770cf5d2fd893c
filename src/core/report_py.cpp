#include "core/report_py.hpp"

#include "core/export.hpp"
#include "core/report.hpp"
#include "py/thread.hpp"

namespace vurek {

namespace {

// The block is a copy by then: other threads may run, and drain the stream this write waits
// on, while it blocks.
void write_without_interpreter_lock(const std::string& text) {
  py::WithoutInterpreterLock unlocked;
  write_stdout(text);
}

}  // namespace

void backtest_display(const PyBacktest& bt) {
  display_backtest(*bt.record, &write_without_interpreter_lock);
}

std::string backtest_to_pine(const PyBacktest& bt) { return backtest_pine(*bt.record); }

}  // namespace vurek
