// Module `vurek_core`: the import road and the registration of its classes and functions in
// their fixed order.
#include "core/bar_py.hpp"
#include "core/ctx_py.hpp"
#include "core/ohlcv_py.hpp"
#include "core/timeframe_py.hpp"
#include "py/module.hpp"

namespace vurek {

namespace {

std::string core_version() { return "0.2.0"; }

template <class C>
PyTypeObject* type_of() {
  return py::Class<C>::type();
}

void register_core(PyObject* m) {
  // The fixed order of the module's attributes and of `__all__`.
  py::add_class(m, "Timeframe", &type_of<TimeframeClass>);
  // Sym
  // SymKind
  py::add_class(m, "Ohlcv", &type_of<OhlcvClass>);
  py::add_class(m, "Ctx", &type_of<CtxClass>);
  // CtxSkip
  // Trade
  // TradeEvent
  // TradeDirection
  // Backtest
  // Signal
  py::add_class(m, "OhlcvBar", &type_of<BarClass>);

  static PyMethodDef functions[] = {
      py::function_def<"_get_core_version()", &core_version>(),
      // metric functions, in their fixed order
  };
  for (PyMethodDef& def : functions) py::add_function(m, &def);
}

PyModuleDef core_module = {PyModuleDef_HEAD_INIT, "vurek_core", "", 0, nullptr,
                           nullptr,               nullptr,      nullptr, nullptr};
py::ModuleRoad core_road(&core_module, &register_core);

}  // namespace

}  // namespace vurek

extern "C" __attribute__((visibility("default"))) PyObject* PyInit_vurek_core() {
  return vurek::core_road.init();
}
