#include "lib/indicator.hpp"

#include "py/array.hpp"

#include <algorithm>
#include <map>

namespace vurek {

namespace {

using py::Ref;
using py::to_double;

// Reserves for sequences that tell their size cheaply; others grow as they are walked.
template <class T>
void reserve_for(std::vector<T>& out, PyObject* seq) {
  if (PyList_Check(seq) || PyTuple_Check(seq)) {
    Py_ssize_t n = PySequence_Size(seq);
    if (n > 0) out.reserve(size_t(n));
  }
}

// The elements of a list as floats. An exact float converts without running Python code, so
// it needs no reference of its own; any other element may run code that changes the list,
// which is why the size is read anew each time.
void read_float_list(PyObject* list, std::vector<double>& out) {
  out.reserve(size_t(PyList_Size(list)));
  for (Py_ssize_t i = 0; i < PyList_Size(list); ++i) {
    PyObject* item = PyList_GetItem(list, i);
    if (PyFloat_CheckExact(item)) {
      out.push_back(PyFloat_AsDouble(item));
    } else {
      Ref held = Ref::borrow(item);
      out.push_back(to_double(held.get()));
    }
  }
}

// A float64 numpy array (or a pandas Series over one) read in place, with the values that
// converting its elements one by one gives; false for anything else.
bool read_float64_array(PyObject* o, std::vector<double>& out) {
  std::optional<py::ArrayView> array = py::float64_view(o);
  if (!array) return false;
  out.resize(size_t(array->size));
  for (Py_ssize_t i = 0; i < array->size; ++i) out[size_t(i)] = array->float_at(i);
  return true;
}

}  // namespace

lib::FloatColumn py::Converter<lib::FloatColumn>::convert(PyObject* o) {
  lib::FloatColumn column;
  check_sequence(o);
  if (read_float64_array(o, column.values)) return column;
  if (PyList_Check(o)) {
    read_float_list(o, column.values);
    return column;
  }
  reserve_for(column.values, o);
  for_each_item(o, [&](PyObject* item) { column.values.push_back(to_double(item)); });
  return column;
}

lib::FlagColumn py::Converter<lib::FlagColumn>::convert(PyObject* o) {
  lib::FlagColumn column;
  check_sequence(o);
  reserve_for(column.values, o);
  for_each_item(o, [&](PyObject* item) {
    column.values.push_back(item == Py_None ? Flag::na : to_flag(to_strict_bool(item)));
  });
  return column;
}

lib::CtxArg py::Converter<lib::CtxArg>::convert(PyObject* o) {
  // The type check raises the wrong-class TypeError naming Ctx; the thread check an
  // InternalFailure naming the Ctx type path.
  Object<CtxClass>& obj = Class<CtxClass>::arg(o);
  try {
    Borrow use(obj.borrow, Use::shared);
    return {obj.value.ctx};
  } catch (const PyError&) {
    // Only the borrow can refuse here: the Ctx object is in exclusive use.
    PyErr_Clear();
    fail("Already mutably borrowed: the Ctx object is in exclusive use");
  }
}

namespace lib {

namespace {

std::map<std::string_view, TypeGetter>& registry() {
  static std::map<std::string_view, TypeGetter> classes;
  return classes;
}

}  // namespace

Registrar::Registrar(const char* name, TypeGetter type) { registry()[name] = type; }

TypeGetter registered_indicator(std::string_view name) {
  auto it = registry().find(name);
  return it == registry().end() ? nullptr : it->second;
}

std::vector<std::string_view> registered_names() {
  std::vector<std::string_view> names;
  for (const auto& [name, type] : registry()) names.push_back(name);
  return names;
}

}  // namespace lib

}  // namespace vurek
