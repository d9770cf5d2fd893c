// Module `vurek_core`: the import road and the registration of its classes and functions in
// their fixed order.
#include "py/module.hpp"
#include "core/data/bar_py.hpp"
#include "core/data/ohlcv_py.hpp"
#include "core/data/sym_py.hpp"
#include "core/data/timeframe_py.hpp"
#include "core/engine/backtest_py.hpp"
#include "core/engine/ctx_py.hpp"
#include "core/engine/metrics.hpp"
#include "core/engine/signal_py.hpp"
#include "core/engine/trade_py.hpp"

namespace vurek {

namespace {

// A fixed version text, registered below as the private function _get_core_version.
std::string core_version() { return "0.2.0"; }

// add_class is handed this function rather than the type object itself, so it obtains each
// wrapper's type by calling it.
template <class C>
PyTypeObject* type_of() {
  return py::Class<C>::type();
}

// Called by core_road with the new module object; classes are added first, then the functions,
// each under the name written here rather than its C++ name.
void register_core(PyObject* m) {
  // The fixed order of the module's attributes and of `__all__`.
  py::add_class(m, "Timeframe", &type_of<TimeframeClass>);
  py::add_class(m, "Sym", &type_of<SymClass>);
  py::add_class(m, "SymKind", &type_of<SymKindClass>);
  py::add_class(m, "Ohlcv", &type_of<OhlcvClass>);
  py::add_class(m, "Ctx", &type_of<CtxClass>);
  py::add_class(m, "CtxSkip", &type_of<CtxSkipClass>);
  py::add_class(m, "Trade", &type_of<TradeClass>);
  py::add_class(m, "TradeEvent", &type_of<TradeEventClass>);
  py::add_class(m, "TradeDirection", &type_of<TradeDirectionClass>);
  py::add_class(m, "Backtest", &type_of<BacktestClass>);
  py::add_class(m, "Signal", &type_of<SignalClass>);
  py::add_class(m, "OhlcvBar", &type_of<BarClass>);

  // Static so each PyMethodDef outlives this call, since CPython keeps a pointer to the definition
  // inside every function object made from it. The Python name and parameter list come from the
  // signature text, so one C++ function can back several names: avg_trade, avg_winning_trade and
  // avg_losing_trade share metrics::per_trade, and the five *_pct names share
  // metrics::pct_of_capital.
  static PyMethodDef functions[] = {
      py::function_def<"_get_core_version()", &core_version>(),
      py::function_def<"expectancy(pnl)", &metrics::expectancy>(),
      py::function_def<"expectancy_score(expectancy, opportunity_bars)",
                       &metrics::expectancy_score>(),
      py::function_def<"pnl(qty, entry_price, current_price)", &metrics::pnl>(),
      py::function_def<"profit_factor(gross_profit, gross_loss)", &metrics::profit_factor>(),
      py::function_def<"long_net_profit_ratio(long_net_profit, short_net_profit)",
                       &metrics::long_net_profit_ratio>(),
      py::function_def<"win_rate(profitable_trades, total_trades)", &metrics::win_rate>(),
      py::function_def<"avg_trade(net_profit, closed_trades)", &metrics::per_trade>(),
      py::function_def<"avg_winning_trade(gross_profit, winning_trades)", &metrics::per_trade>(),
      py::function_def<"avg_losing_trade(gross_loss, losing_trades)", &metrics::per_trade>(),
      py::function_def<"avg_win_loss_ratio(avg_winning_trade, avg_losing_trade)",
                       &metrics::avg_win_loss_ratio>(),
      py::function_def<"sharpe_ratio(mean_returns, std_returns, risk_free_rate)",
                       &metrics::sharpe_ratio>(),
      py::function_def<"sortino_ratio(mean_returns, negative_returns_stdev, risk_free_rate)",
                       &metrics::sortino_ratio>(),
      py::function_def<"omega_ratio(positive_returns_sum, negative_returns_sum, risk_free_rate)",
                       &metrics::omega_ratio>(),
      py::function_def<"net_profit_pct(net_profit, initial_capital)", &metrics::pct_of_capital>(),
      py::function_def<"gross_profit_pct(gross_profit, initial_capital)",
                       &metrics::pct_of_capital>(),
      py::function_def<"gross_loss_pct(gross_loss, initial_capital)", &metrics::pct_of_capital>(),
      py::function_def<"long_net_profit_pct(long_net_profit, initial_capital)",
                       &metrics::pct_of_capital>(),
      py::function_def<"short_net_profit_pct(short_net_profit, initial_capital)",
                       &metrics::pct_of_capital>(),
      py::function_def<"accuracy(tp_count, fp_count, fn_count, tn_count)", &metrics::accuracy>(),
      py::function_def<"precision(tp_count, fp_count)", &metrics::precision>(),
      py::function_def<"recall(tp_count, fn_count)", &metrics::recall>(),
      py::function_def<"f1(precision, recall)", &metrics::f1>(),
  };
  // Iterates by reference so add_function receives the address of the static entry, not of a
  // temporary copy.
  for (PyMethodDef& def : functions) py::add_function(m, &def);
}

// Name vurek_core, an empty docstring, a state size of 0 and no method table or slots; all of the
// module's content arrives through register_core.
PyModuleDef core_module = {
    PyModuleDef_HEAD_INIT, "vurek_core", "", 0, nullptr, nullptr, nullptr, nullptr, nullptr};
// Pairs the definition with the registration function; its init() builds the module that the entry
// point below returns.
py::ModuleRoad core_road(&core_module, &register_core);

}  // namespace

}  // namespace vurek

// Exported with default visibility under the name CPython's import system looks up for a module
// called vurek_core: PyInit_ followed by the module name.
extern "C" __attribute__((visibility("default"))) PyObject* PyInit_vurek_core() {
  return vurek::core_road.init();
}
