// Module `vurek_core`: the import road and the registration of its classes and functions in
// their fixed order.
#include "core/bar_py.hpp"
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
  py::add_class(m, "Timeframe", &type_of<TimeframeClass>);
  py::add_class(m, "OhlcvBar", &type_of<BarClass>);

  static PyMethodDef functions[] = {
      py::function_def<"_get_core_version()", &core_version>(),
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
