#include "py/frame.hpp"

#include <cstdint>
#include <cstring>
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

// Where an instance of `type` keeps the head of its list of weak references: the type's
// `__weakrefoffset__`, a member of `type` itself. None when its instances keep none there.
std::optional<Py_ssize_t> weak_list_offset(PyObject* type) {
  Ref offset = check(Ref::steal(PyObject_GetAttrString(type, "__weakrefoffset__")));
  const int64_t value = to_int64(offset.get());
  if (value <= 0) return std::nullopt;
  return Py_ssize_t(value);
}

// Whether any weak reference to `obj` exists: the head of its list is set while one does. Read
// in the object itself, so no function is looked up or called for it.
bool has_weak_references(PyObject* obj, Py_ssize_t weak_list) {
  PyObject* head;
  std::memcpy(&head, reinterpret_cast<const char*>(obj) + weak_list, sizeof head);
  return head != nullptr;
}

// Whether the library's handle is the only way to `array`: no other reference, no weak one,
// and no other object's memory under it (an array without a base owns its data). Python code
// that could reach it could resize it or write through it before pandas has copied it. Runs
// no Python code: `base` is a C getter of numpy's immutable array type, of which `array` must be
// an instance exactly for its weak list to be where `weak_list` says.
bool held_only_here(PyObject* array, PyObject* ndarray, Py_ssize_t weak_list) {
  if (reinterpret_cast<PyObject*>(Py_TYPE(array)) != ndarray) return false;
  if (Py_REFCNT(array) != 1 || has_weak_references(array, weak_list)) return false;
  Ref base = check(Ref::steal(PyObject_GetAttrString(array, "base")));
  return base.get() == Py_None;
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
  if (made.ndarray_) made.weak_list_ = weak_list_offset(made.ndarray_.get());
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
  // Nothing here runs Python code (views are only taken of dtypes whose getter runs none), so
  // no caller's code runs between these checks and the last write through the views. Nothing
  // else can reach an array held only here, so none can change it afterwards either.
  if (!weak_list_) return std::nullopt;
  WritableMemory memory;
  for (size_t i = 0; i < arrays.size(); ++i) {
    // Counted before the view, which holds a reference of its own.
    if (!held_only_here(arrays[i].get(), ndarray_.get(), *weak_list_)) return std::nullopt;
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
