#include "py/frame.hpp"

#include <string_view>

#include "base/time.hpp"
#include "py/convert.hpp"

namespace vurek::py {

namespace {

// The module, or none when importing it raises ImportError.
Ref import_if_present(const char* name) {
  Ref module = Ref::steal(PyImport_ImportModule(name));
  if (module) return module;
  if (!PyErr_ExceptionMatches(PyExc_ImportError)) throw PyError{};
  PyErr_Clear();
  return {};
}

// The attribute, or none when the object lacks it.
Ref attribute_if_present(PyObject* obj, const char* name) {
  Ref value = Ref::steal(PyObject_GetAttrString(obj, name));
  if (value) return value;
  if (!PyErr_ExceptionMatches(PyExc_AttributeError)) throw PyError{};
  PyErr_Clear();
  return {};
}

// The dtype pandas gives a Series of one UTC `datetime`, which the Series of a list of them,
// None mixed in, shares. None unless its unit is microseconds.
Ref infer_microsecond_time_dtype(PyObject* pandas) {
  Ref series = attribute_if_present(pandas, "Series");
  if (!series) return {};
  Ref probe = check(Ref::steal(PyList_New(1)));
  PyList_SetItem(probe.get(), 0, from_datetime(UtcDateTime{}).release());  // steals
  Ref inferred =
      check(Ref::steal(PyObject_CallFunctionObjArgs(series.get(), probe.get(), nullptr)));
  Ref dtype = attribute_if_present(inferred.get(), "dtype");
  if (!dtype) return {};
  Ref unit = attribute_if_present(dtype.get(), "unit");
  if (!unit || !PyUnicode_Check(unit.get())) return {};
  Py_ssize_t size = 0;
  const char* text = PyUnicode_AsUTF8AndSize(unit.get(), &size);
  if (!text) throw PyError{};
  if (std::string_view(text, size_t(size)) != "us") return {};
  return dtype;
}

// The inferred dtype, asked once of each pandas module and kept with it.
Ref microsecond_time_dtype(PyObject* pandas) {
  struct Asked {
    Ref pandas, dtype;
  };
  // Never destroyed: its references must not be released after the interpreter has finished.
  static Asked& asked = *new Asked;
  if (asked.pandas.get() != pandas) {
    Ref inferred = infer_microsecond_time_dtype(pandas);
    if (!inferred) return {};
    asked.pandas = Ref::borrow(pandas);
    asked.dtype = std::move(inferred);
  }
  return Ref::borrow(asked.dtype.get());
}

}  // namespace

std::optional<TypedColumns> TypedColumns::find() {
  Ref numpy = import_if_present("numpy");
  if (!numpy) return std::nullopt;
  Ref pandas = import_if_present("pandas");
  if (!pandas) return std::nullopt;
  TypedColumns made;
  made.empty_ = attribute_if_present(numpy.get(), "empty");
  made.array_ = attribute_if_present(pandas.get(), "array");
  if (!made.empty_ || !made.array_) return std::nullopt;
  made.time_dtype_ = microsecond_time_dtype(pandas.get());
  if (!made.time_dtype_) return std::nullopt;
  return made;
}

// numpy's own allocation (which asks the kernel for large pages where it may) faults in fewer
// pages than a bytearray of the same size.
FreshArray TypedColumns::new_array(size_t count, const char* dtype) const {
  FreshArray made;
  made.array =
      check(Ref::steal(PyObject_CallFunction(empty_.get(), "ns", Py_ssize_t(count), dtype)));
  Ref face = check(Ref::steal(PyObject_GetAttrString(made.array.get(), "__array_interface__")));
  PyObject* data = PyDict_Check(face.get()) ? PyDict_GetItemString(face.get(), "data") : nullptr;
  if (!data || !PyTuple_Check(data) || PyTuple_Size(data) < 1) {
    raise(PyExc_TypeError, "numpy.empty gave an array without its data address");
  }
  made.data = static_cast<char*>(PyLong_AsVoidPtr(PyTuple_GetItem(data, 0)));
  if (!made.data && PyErr_Occurred()) throw PyError{};
  return made;
}

FreshArray TypedColumns::new_floats(size_t count) const { return new_array(count, "float64"); }
FreshArray TypedColumns::new_times(size_t count) const { return new_array(count, "int64"); }

Ref TypedColumns::utc_times(const FreshArray& micros) const {
  // pandas.DataFrame copies each column of a dict, so the array itself need not copy.
  Ref args = check(Ref::steal(PyTuple_Pack(2, micros.array.get(), time_dtype_.get())));
  Ref kwargs = check(Ref::steal(Py_BuildValue("{sO}", "copy", Py_False)));
  return check(Ref::steal(PyObject_Call(array_.get(), args.get(), kwargs.get())));
}

Ref none_list(size_t count) {
  Ref list = check(Ref::steal(PyList_New(Py_ssize_t(count))));
  for (size_t i = 0; i < count; ++i) {
    PyList_SetItem(list.get(), Py_ssize_t(i), Ref::borrow(Py_None).release());  // steals
  }
  return list;
}

Ref data_frame(PyObject* columns) {
  Ref pandas = check(Ref::steal(PyImport_ImportModule("pandas")));
  Ref frame = check(Ref::steal(PyObject_GetAttrString(pandas.get(), "DataFrame")));
  return check(Ref::steal(PyObject_CallFunctionObjArgs(frame.get(), columns, nullptr)));
}

}  // namespace vurek::py
