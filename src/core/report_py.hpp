// `Backtest.display()` and `Backtest.to_pine()`: the report and the Pine Script export of the
// engine record behind a Python Backtest.
#pragma once
#include <string>

#include "core/backtest_py.hpp"

namespace vurek {

// Prints the terminal report to the process's standard output.
void backtest_display(const PyBacktest& bt);
// The Pine Script export text.
std::string backtest_to_pine(const PyBacktest& bt);

}  // namespace vurek
