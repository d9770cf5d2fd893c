#include "core/report_py.hpp"

#include "core/export.hpp"
#include "core/report.hpp"

namespace vurek {

void backtest_display(const PyBacktest& bt) { display_backtest(*bt.record); }

std::string backtest_to_pine(const PyBacktest& bt) { return backtest_pine(*bt.record); }

}  // namespace vurek
