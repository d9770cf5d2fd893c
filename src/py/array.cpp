#include "py/array.hpp"

#include <bit>
#include <string_view>

#include "py/convert.hpp"

namespace vurek::py {

namespace {

// Whether `obj` is exactly of the class `name` of the module, if that module is imported.
bool is_exactly(PyObject* obj, const char* module_name, const char* name) {
  Ref type = imported_attribute(module_name, name);
  return type && reinterpret_cast<PyObject*>(Py_TYPE(obj)) == type.get();
}

// Whether `obj` is exactly numpy's own array: only its `__array_interface__` gives a true
// address, as the array's type is made in C and no Python code can change what it reports.
bool is_numpy_array(PyObject* obj) {
  Ref ndarray = numpy_type("ndarray");
  return ndarray && reinterpret_cast<PyObject*>(Py_TYPE(obj)) == ndarray.get();
}

std::string_view text_of(PyObject* obj) {
  if (!obj || !PyUnicode_Check(obj)) return {};
  Py_ssize_t size = 0;
  const char* utf8 = PyUnicode_AsUTF8AndSize(obj, &size);
  if (!utf8) throw PyError{};
  return {utf8, size_t(size)};
}

// The byte-order mark of this machine's own order in a numpy type string; other orders are
// read element by element.
constexpr char kNativeOrder = std::endian::native == std::endian::little ? '<' : '>';

// Reads `__array_interface__` of numpy's own array: one dimension, 8-byte elements of a type
// string this library reads in place.
std::optional<ArrayView> ndarray_view(PyObject* array) {
  if (!is_numpy_array(array)) return std::nullopt;
  Ref face = check(Ref::steal(PyObject_GetAttrString(array, "__array_interface__")));
  if (!PyDict_Check(face.get())) return std::nullopt;
  PyObject* shape = PyDict_GetItemString(face.get(), "shape");  // borrowed
  PyObject* strides = PyDict_GetItemString(face.get(), "strides");
  PyObject* data = PyDict_GetItemString(face.get(), "data");
  std::string_view typestr = text_of(PyDict_GetItemString(face.get(), "typestr"));
  if (!shape || !data || !PyTuple_Check(shape) || PyTuple_Size(shape) != 1) return std::nullopt;
  if (!PyTuple_Check(data) || PyTuple_Size(data) < 1) return std::nullopt;

  ArrayView view;
  if (typestr.size() < 3 || typestr[0] != kNativeOrder) return std::nullopt;
  typestr.remove_prefix(1);
  if (typestr == "f8") {
    view.kind = ArrayKind::Float64;
  } else if (typestr.starts_with("M8[")) {
    view.kind = ArrayKind::DateTime64;
    std::string_view unit = typestr.substr(3);
    if (unit == "s]") {
      view.units_per_second = 1;
    } else if (unit == "ms]") {
      view.units_per_second = 1000;
    } else if (unit == "us]") {
      view.units_per_second = 1000000;
    } else if (unit == "ns]") {
      view.units_per_second = 1000000000;
    } else {
      return std::nullopt;
    }
  } else {
    return std::nullopt;
  }
  view.size = PyLong_AsSsize_t(PyTuple_GetItem(shape, 0));
  if (view.size < 0) {
    if (PyErr_Occurred()) throw PyError{};
    return std::nullopt;
  }
  if (strides && strides != Py_None) {
    if (!PyTuple_Check(strides) || PyTuple_Size(strides) != 1) return std::nullopt;
    view.stride = PyLong_AsSsize_t(PyTuple_GetItem(strides, 0));
    if (view.stride == -1 && PyErr_Occurred()) throw PyError{};
  }
  view.data = static_cast<const char*>(PyLong_AsVoidPtr(PyTuple_GetItem(data, 0)));
  if (!view.data && PyErr_Occurred()) throw PyError{};
  if (!view.data && view.size > 0) return std::nullopt;
  view.owner = Ref::borrow(array);
  return view;
}

// The object behind a pandas Series (its `values`), or none for any other object. It is read in
// place only if it is numpy's own array.
Ref series_values(PyObject* column) {
  if (!is_exactly(column, "pandas", "Series")) return {};
  return check(Ref::steal(PyObject_GetAttrString(column, "values")));
}

}  // namespace

std::optional<ArrayView> float64_view(PyObject* column) {
  Ref values = series_values(column);
  std::optional<ArrayView> view = ndarray_view(values ? values.get() : column);
  if (!view || view->kind != ArrayKind::Float64) return std::nullopt;
  return view;
}

std::optional<ArrayView> utc_datetime64_view(PyObject* column, PyObject* utc) {
  if (!is_exactly(column, "pandas", "Series")) return std::nullopt;
  Ref dtype = check(Ref::steal(PyObject_GetAttrString(column, "dtype")));
  Ref tz = Ref::steal(PyObject_GetAttrString(dtype.get(), "tz"));
  if (!tz) {
    if (!PyErr_ExceptionMatches(PyExc_AttributeError)) throw PyError{};
    PyErr_Clear();
    return std::nullopt;
  }
  // The zone test of an element's tzinfo, made once for the column.
  if (tz.get() == Py_None) return std::nullopt;
  int is_utc = PyObject_RichCompareBool(tz.get(), utc, Py_EQ);
  if (is_utc < 0) throw PyError{};
  if (!is_utc) return std::nullopt;
  // The zone dropped, the values stay those of UTC: a view of the same memory.
  Ref accessor = check(Ref::steal(PyObject_GetAttrString(column, "dt")));
  Ref naive = check(Ref::steal(PyObject_CallMethod(accessor.get(), "tz_convert", "O", Py_None)));
  Ref values = check(Ref::steal(PyObject_CallMethod(naive.get(), "to_numpy", nullptr)));
  std::optional<ArrayView> view = ndarray_view(values.get());
  if (!view || view->kind != ArrayKind::DateTime64) return std::nullopt;
  return view;
}

}  // namespace vurek::py
