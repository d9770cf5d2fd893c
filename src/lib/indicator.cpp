#include "lib/indicator.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <map>
#include <string_view>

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

// Whether an object is a str of exactly this text; no error is left set.
bool text_is(PyObject* v, std::string_view expected) {
  if (!PyUnicode_Check(v)) return false;
  Py_ssize_t n = 0;
  const char* text = PyUnicode_AsUTF8AndSize(v, &n);
  if (!text) {
    PyErr_Clear();
    return false;
  }
  return std::string_view(text, size_t(n)) == expected;
}

// Reads a one-dimensional numpy float64 array in place, through its array interface, with the
// values that converting its elements one by one gives. Only an exact ndarray qualifies (a
// subclass may change what its elements are); false, with no error set, for anything else.
bool read_float64_array(PyObject* o, std::vector<double>& out) {
  if (PyList_Check(o) || PyTuple_Check(o)) return false;
  auto text_attr_is = [](PyObject* obj, const char* attr, std::string_view expected) {
    Ref v = Ref::steal(PyObject_GetAttrString(obj, attr));
    if (!v) PyErr_Clear();
    return v && text_is(v.get(), expected);
  };
  PyObject* type = reinterpret_cast<PyObject*>(Py_TYPE(o));
  if (!text_attr_is(type, "__name__", "ndarray") || !text_attr_is(type, "__module__", "numpy")) {
    return false;
  }
  Ref iface = Ref::steal(PyObject_GetAttrString(o, "__array_interface__"));
  if (!iface || !PyDict_Check(iface.get())) {
    PyErr_Clear();
    return false;
  }
  constexpr std::string_view kFloat64 = std::endian::native == std::endian::little ? "<f8" : ">f8";
  PyObject* typestr = PyDict_GetItemString(iface.get(), "typestr");  // borrowed
  PyObject* shape = PyDict_GetItemString(iface.get(), "shape");
  PyObject* data = PyDict_GetItemString(iface.get(), "data");
  PyObject* strides = PyDict_GetItemString(iface.get(), "strides");
  if (!typestr || !shape || !data || !PyTuple_Check(shape) || PyTuple_Size(shape) != 1 ||
      !PyTuple_Check(data) || PyTuple_Size(data) < 1) {
    return false;
  }
  if (!text_is(typestr, kFloat64)) return false;
  Py_ssize_t n = PyLong_AsSsize_t(PyTuple_GetItem(shape, 0));
  const char* base = static_cast<const char*>(PyLong_AsVoidPtr(PyTuple_GetItem(data, 0)));
  Py_ssize_t stride = Py_ssize_t(sizeof(double));
  if (strides && strides != Py_None) {
    if (!PyTuple_Check(strides) || PyTuple_Size(strides) != 1) return false;
    stride = PyLong_AsSsize_t(PyTuple_GetItem(strides, 0));
  }
  if (PyErr_Occurred() || n < 0 || (n > 0 && !base)) {
    PyErr_Clear();
    return false;
  }
  out.resize(size_t(n));
  if (stride == Py_ssize_t(sizeof(double))) {
    if (n > 0) std::memcpy(out.data(), base, size_t(n) * sizeof(double));
  } else {
    for (Py_ssize_t i = 0; i < n; ++i) std::memcpy(&out[size_t(i)], base + i * stride, 8);
  }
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
