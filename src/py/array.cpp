#include "py/array.hpp"

#include <bit>
#include <cstring>
#include <string_view>

#include "py/convert.hpp"

namespace vurek::py {

namespace {

// Whether `obj` is exactly of the class `name` of the module, if that module is imported.
bool is_exactly(PyObject* obj, const char* module_name, const char* name) {
  Ref type = imported_attribute(module_name, name);
  return type && reinterpret_cast<PyObject*>(Py_TYPE(obj)) == type.get();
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

// The kind and unit of a numpy type string such as "<f8" or "<M8[ns]", if read in place.
bool read_typestr(std::string_view typestr, ArrayView& view) {
  if (typestr.size() < 3 || typestr[0] != kNativeOrder) return false;
  typestr.remove_prefix(1);
  if (typestr == "f8") {
    view.kind = ArrayKind::Float64;
    return true;
  }
  if (typestr == "i8") {
    view.kind = ArrayKind::Int64;
    return true;
  }
  if (!typestr.starts_with("M8[")) return false;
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
    return false;
  }
  return true;
}

// Whether the attributes of `obj` are those its class was made with in C: the class is
// immutable, so no Python code can have put a property on it (a class written in Python never
// is), and numpy's own classes hold no instance dict.
bool has_fixed_attributes(PyObject* obj) {
  return PyType_GetFlags(Py_TYPE(obj)) & Py_TPFLAGS_IMMUTABLETYPE;
}

// Whether the array's dtype is of a kind read in place (a float, a signed integer or a
// datetime64) and without fields, read before its `__array_interface__` getter runs: for a dtype
// with fields that getter calls numpy's Python code, which could change the array and its memory
// after the getter has taken the address. For any other dtype the getter runs none, so its type
// string then settles the size, byte order and unit. `dtype`, `fields` and `kind` are read from
// numpy's immutable classes in C.
bool has_plain_dtype(PyObject* array) {
  Ref dtype = check(Ref::steal(PyObject_GetAttrString(array, "dtype")));
  if (!has_fixed_attributes(dtype.get())) return false;
  Ref fields = check(Ref::steal(PyObject_GetAttrString(dtype.get(), "fields")));
  if (fields.get() != Py_None) return false;
  Ref kind = check(Ref::steal(PyObject_GetAttrString(dtype.get(), "kind")));
  const std::string_view text = text_of(kind.get());
  return text == "f" || text == "i" || text == "M";
}

// Reads the dict of `__array_interface__` into `view`: one dimension, 8-byte elements of a type
// string read in place, an address for any elements.
bool read_interface(PyObject* face, ArrayView& view) {
  if (!PyDict_Check(face)) return false;
  PyObject* shape = PyDict_GetItemString(face, "shape");  // borrowed
  PyObject* strides = PyDict_GetItemString(face, "strides");
  PyObject* data = PyDict_GetItemString(face, "data");
  if (!shape || !data || !PyTuple_Check(shape) || PyTuple_Size(shape) != 1) return false;
  if (!PyTuple_Check(data) || PyTuple_Size(data) != 2) return false;
  if (!read_typestr(text_of(PyDict_GetItemString(face, "typestr")), view)) return false;
  view.size = Py_ssize_t(to_int64(PyTuple_GetItem(shape, 0)));
  if (view.size < 0) return false;
  if (strides && strides != Py_None) {
    if (!PyTuple_Check(strides) || PyTuple_Size(strides) != 1) return false;
    view.stride = Py_ssize_t(to_int64(PyTuple_GetItem(strides, 0)));
  }
  view.data = static_cast<const char*>(PyLong_AsVoidPtr(PyTuple_GetItem(data, 0)));
  if (!view.data && PyErr_Occurred()) throw PyError{};
  if (!view.data && view.size > 0) return false;
  view.writable = PyTuple_GetItem(data, 1) == Py_False;
  return true;
}

// The object behind a pandas Series (its `values`), or none for any other object. It is read in
// place only if it is numpy's own array.
Ref series_values(PyObject* column) {
  if (!is_exactly(column, "pandas", "Series")) return {};
  return check(Ref::steal(PyObject_GetAttrString(column, "values")));
}

// The values of a pandas Series of datetime64 values in a zone equal to `utc`, with the zone
// dropped (the values stay those of UTC), or none. Every object met on the way is released here,
// before any address is taken.
Ref utc_datetime64_array(PyObject* column, PyObject* utc) {
  if (!is_exactly(column, "pandas", "Series")) return {};
  Ref dtype = check(Ref::steal(PyObject_GetAttrString(column, "dtype")));
  Ref tz = Ref::steal(PyObject_GetAttrString(dtype.get(), "tz"));
  if (!tz) {
    if (!PyErr_ExceptionMatches(PyExc_AttributeError)) throw PyError{};
    PyErr_Clear();
    return {};
  }
  // The zone test of an element's tzinfo, made once for the column.
  if (tz.get() == Py_None) return {};
  int is_utc = PyObject_RichCompareBool(tz.get(), utc, Py_EQ);
  if (is_utc < 0) throw PyError{};
  if (!is_utc) return {};
  Ref accessor = check(Ref::steal(PyObject_GetAttrString(column, "dt")));
  Ref naive = check(Ref::steal(PyObject_CallMethod(accessor.get(), "tz_convert", "O", Py_None)));
  return check(Ref::steal(PyObject_CallMethod(naive.get(), "to_numpy", nullptr)));
}

}  // namespace

void ArrayView::copy_to(void* out) const {
  if (size == 0) return;  // `out` may be null then
  if (stride == 8) {
    std::memcpy(out, data, size_t(size) * 8);
    return;
  }
  char* to = static_cast<char*>(out);
  for (Py_ssize_t i = 0; i < size; ++i) std::memcpy(to + i * 8, data + i * stride, 8);
}

std::optional<ArrayView> ndarray_view(PyObject* array, PyObject* ndarray) {
  if (!ndarray || reinterpret_cast<PyObject*>(Py_TYPE(array)) != ndarray) return std::nullopt;
  ArrayView view;  // the collector is held off from here on
  if (!has_plain_dtype(array)) return std::nullopt;
  Ref face = check(Ref::steal(PyObject_GetAttrString(array, "__array_interface__")));
  if (!read_interface(face.get(), view)) return std::nullopt;
  view.owner = Ref::borrow(array);
  return view;
}

std::optional<ArrayView> float64_view(PyObject* column) {
  Ref ndarray = numpy_type("ndarray");
  if (!ndarray) return std::nullopt;
  Ref values = series_values(column);
  std::optional<ArrayView> view = ndarray_view(values ? values.get() : column, ndarray.get());
  if (!view || view->kind != ArrayKind::Float64) return std::nullopt;
  return view;
}

std::optional<ArrayView> utc_datetime64_view(PyObject* column, PyObject* utc) {
  Ref ndarray = numpy_type("ndarray");
  if (!ndarray) return std::nullopt;
  Ref array = utc_datetime64_array(column, utc);
  if (!array) return std::nullopt;
  std::optional<ArrayView> view = ndarray_view(array.get(), ndarray.get());
  if (!view || view->kind != ArrayKind::DateTime64) return std::nullopt;
  return view;
}

}  // namespace vurek::py
