// Module `_lib`: the import road, `get_core_version` and the indicator classes in the order of
// lib/indicator_list.hpp.
#include <string>

#include "lib/indicator.hpp"
#include "py/module.hpp"

namespace vurek::lib {

namespace {

// The entries of the listed classes, in the list's order.
constexpr ListedClass (*kListedClasses[])() = {
#define VUREK_LISTED_CLASS(D) &listed_class<IndicatorId::D>,
    VUREK_INDICATORS(VUREK_LISTED_CLASS)
#undef VUREK_LISTED_CLASS
};

std::string core_version() { return "0.2.0"; }

void lib_module_init(PyObject* m) {
  static PyMethodDef get_core_version = py::function_def<"get_core_version()", &core_version>();
  py::add_function(m, &get_core_version);
  for (ListedClass (*listed)() : kListedClasses) {
    ListedClass c = listed();
    py::add_class(m, c.name, c.type);
  }
}

PyModuleDef lib_module = {
    PyModuleDef_HEAD_INIT, "_lib", "", 0, nullptr, nullptr, nullptr, nullptr, nullptr};
py::ModuleRoad lib_road(&lib_module, &lib_module_init);

}  // namespace

}  // namespace vurek::lib

extern "C" __attribute__((visibility("default"))) PyObject* PyInit__lib() {
  return vurek::lib::lib_road.init();
}
