// Python class `Backtest`: drives the engine over the bars of a shared Ctx and reads its results.
#pragma once
#include <memory>

#include "core/engine/backtest.hpp"
#include "core/engine/ctx_py.hpp"
#include "py/class.hpp"

namespace vurek {

// The state of one Python Backtest object: the engine record (this object is its only holder)
// and the Ctx it was built on, kept for the `ctx` property.
struct PyBacktest {
  std::shared_ptr<Backtest> record;
  CtxHandle ctx;
  ArcOhlcv ohlcv;
};

struct BacktestClass {
  using Record = PyBacktest;
  static constexpr const char* name = "Backtest";
  static constexpr const char* signature =
      "(ctx, initial_capital=1000.0, process_orders_on_close=False, debug=False)";
  static constexpr const char* type_path = "vurek_core::backtest_py::PyBacktest";
  static void define(py::ClassBuilder<BacktestClass>& b);
};

// Binds `to_pine()` and `display()`. The report sits above the engine, so it is the report's
// Python face (core/report/report_py.cpp) that defines this, and the engine never includes it.
void define_report_methods(py::ClassBuilder<BacktestClass>& b);

}  // namespace vurek
