#include "py/frame.hpp"

#include <cstdint>
#include <string_view>
#include <vector>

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

// The memory of `array` for writing `count` elements of `kind`, or none.
std::optional<ArrayView> writable_view(PyObject* array, PyObject* ndarray, ArrayKind kind,
                                       size_t count) {
  std::optional<ArrayView> view = ndarray_view(array, ndarray);
  if (!view || view->kind != kind || size_t(view->size) != count || view->stride != 8 ||
      !view->writable) {
    return std::nullopt;
  }
  return view;
}

// Whether the library's handle is the only way to `array`: no other reference, no weak one,
// and no other object's memory under it (an array without a base owns its data). Python code
// that could reach it could resize it or write through it before pandas has copied it.
bool held_only_here(PyObject* array) {
  if (Py_REFCNT(array) != 1) return false;
  Ref base = check(Ref::steal(PyObject_GetAttrString(array, "base")));
  if (base.get() != Py_None) return false;
  // Kept for the process once found; never destroyed, so no release runs at exit.
  static Ref& weak_count = *new Ref();
  if (!weak_count) {
    Ref weakref = check(Ref::steal(PyImport_ImportModule("_weakref")));
    weak_count = check(Ref::steal(PyObject_GetAttrString(weakref.get(), "getweakrefcount")));
  }
  Ref count = check(Ref::steal(PyObject_CallFunctionObjArgs(weak_count.get(), array, nullptr)));
  return to_int64(count.get()) == 0;
}

// Whether the `count` elements of 8 bytes of any two views share a byte.
bool any_overlap(const std::vector<ArrayView>& views, size_t count) {
  const size_t bytes = count * 8;
  for (size_t i = 0; i < views.size(); ++i) {
    for (size_t j = i + 1; j < views.size(); ++j) {
      const auto a = uintptr_t(views[i].data), b = uintptr_t(views[j].data);
      if (a < b + bytes && b < a + bytes) return true;
    }
  }
  return false;
}

}  // namespace

std::optional<TypedColumns> TypedColumns::find() {
  Ref numpy = import_if_present("numpy");
  if (!numpy) return std::nullopt;
  Ref pandas = import_if_present("pandas");
  if (!pandas) return std::nullopt;
  TypedColumns made;
  made.empty_ = attribute_if_present(numpy.get(), "empty");
  made.ndarray_ = numpy_type("ndarray");
  made.array_ = attribute_if_present(pandas.get(), "array");
  if (!made.empty_ || !made.ndarray_ || !made.array_) return std::nullopt;
  made.time_dtype_ = microsecond_time_dtype(pandas.get());
  if (!made.time_dtype_) return std::nullopt;
  return made;
}

// numpy's own allocation (which asks the kernel for large pages where it may) faults in fewer
// pages than a bytearray of the same size.
std::vector<Ref> TypedColumns::new_arrays(size_t count, std::span<const ArrayKind> kinds) const {
  std::vector<Ref> arrays;
  for (ArrayKind kind : kinds) {
    const char* dtype = kind == ArrayKind::Int64 ? "int64" : "float64";
    arrays.push_back(
        check(Ref::steal(PyObject_CallFunction(empty_.get(), "ns", Py_ssize_t(count), dtype))));
  }
  return arrays;
}

std::optional<WritableMemory> TypedColumns::writable(const std::vector<Ref>& arrays,
                                                     std::span<const ArrayKind> kinds,
                                                     size_t count) const {
  // Each array is checked alone first: the interface getter of an array of another kind (a
  // structured one) runs numpy's Python code, which must not run while the others' memory is
  // held. Arrays that pass have getters that run none. Nothing else can reach an array held
  // only here, so none can change it from then on.
  for (size_t i = 0; i < arrays.size(); ++i) {
    if (!writable_view(arrays[i].get(), ndarray_.get(), kinds[i], count)) return std::nullopt;
    if (!held_only_here(arrays[i].get())) return std::nullopt;
  }
  WritableMemory memory;
  for (size_t i = 0; i < arrays.size(); ++i) {
    std::optional<ArrayView> view = writable_view(arrays[i].get(), ndarray_.get(), kinds[i], count);
    if (!view) return std::nullopt;
    memory.views_.push_back(std::move(*view));
  }
  if (any_overlap(memory.views_, count)) return std::nullopt;
  return memory;
}

Ref TypedColumns::utc_times(const Ref& micros) const {
  // The array is the library's alone (see `writable`), and pandas.DataFrame copies each column
  // of a dict, so the array itself need not copy.
  Ref args = check(Ref::steal(PyTuple_Pack(2, micros.get(), time_dtype_.get())));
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
