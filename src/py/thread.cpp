#include "py/thread.hpp"

namespace vurek::py {

void report_foreign_drop(const char* type_path) noexcept {
  PyObject *type, *value, *trace;
  PyErr_Fetch(&type, &value, &trace);  // keep an error that is being raised meanwhile
  std::string text = std::string(type_path) + " is unsendable, but is being dropped on another thread";
  PyErr_SetString(PyExc_RuntimeError, text.c_str());
  // The instance is half destroyed: report without it.
  PyErr_WriteUnraisable(nullptr);
  PyErr_Restore(type, value, trace);
}

}  // namespace vurek::py
