/*
 * Helpers that read Python objects for the converters: attributes, dict pairs, UTF-8 text, an
 * optional int64, slices, and the text of a pending error. A failure either unwinds as PyError
 * with the interpreter's error still set, or raises TypeError with the wrong-class text; a bad
 * slice becomes plain text handed to fail.
 */
#include "py/object.hpp"

namespace vurek::py {

Ref attribute(PyObject* obj, const char* name) {
  return check(Ref::steal(PyObject_GetAttrString(obj, name)));
}

// Only AttributeError counts as absent; any other error unwinds with the indicator still set.
bool has_attribute(PyObject* obj, const char* name) {
  Ref value = Ref::steal(PyObject_GetAttrString(obj, name));
  if (value) return true;
  if (!PyErr_ExceptionMatches(PyExc_AttributeError)) throw PyError{};
  PyErr_Clear();
  return false;
}

std::vector<std::pair<Ref, Ref>> dict_items(PyObject* obj) {
  if (!PyDict_Check(obj)) raise(PyExc_TypeError, wrong_class_text(obj, "PyDict"));
  Ref items = check(Ref::steal(PyDict_Items(obj)));
  Py_ssize_t n = PyList_Size(items.get());
  std::vector<std::pair<Ref, Ref>> pairs;
  pairs.reserve(size_t(n));
  for (Py_ssize_t i = 0; i < n; ++i) {
    PyObject* pair = PyList_GetItem(items.get(), i);
    // Each key and value takes a reference of its own, so the pairs outlive the items list.
    pairs.emplace_back(Ref::borrow(PyTuple_GetItem(pair, 0)),
                       Ref::borrow(PyTuple_GetItem(pair, 1)));
  }
  return pairs;
}

std::string utf8_with_surrogates(PyObject* obj) {
  if (!PyUnicode_Check(obj)) raise(PyExc_TypeError, wrong_class_text(obj, "PyString"));
  // surrogatepass encodes lone surrogates, which strict UTF-8 refuses, instead of failing on them.
  Ref bytes = check(Ref::steal(PyUnicode_AsEncodedString(obj, "utf-8", "surrogatepass")));
  char* data = nullptr;
  Py_ssize_t size = 0;
  if (PyBytes_AsStringAndSize(bytes.get(), &data, &size) < 0) throw PyError{};
  return std::string(data, size_t(size));
}

std::optional<int64_t> int64_if_convertible(PyObject* obj) {
  long long v = PyLong_AsLongLong(obj);
  // -1 is also a real value, so only a set error means failure, such as an overflow past 64 bits.
  if (v == -1 && PyErr_Occurred()) {
    PyErr_Clear();
    return std::nullopt;
  }
  return int64_t(v);
}

std::string take_error_text() {
  PendingError error = PendingError::fetch();
  error.normalize();
  auto text_of = [](Ref obj) -> std::string {
    if (!obj) return "";
    Py_ssize_t size = 0;
    const char* utf8 = PyUnicode_AsUTF8AndSize(obj.get(), &size);
    return utf8 ? std::string(utf8, size_t(size)) : "";
  };
  std::string name =
      error.type ? text_of(Ref::steal(PyObject_GetAttrString(error.type.get(), "__name__"))) : "";
  std::string message = error.value ? text_of(Ref::steal(PyObject_Str(error.value.get()))) : "";
  // Also clears any error raised while reading `__name__` or str(); with nothing pending the
  // result is ": ".
  PyErr_Clear();
  return name + ": " + message;
}

SliceArg Converter<SliceArg>::convert(PyObject* o) {
  if (!PySlice_Check(o)) raise(PyExc_TypeError, wrong_class_text(o, "PySlice"));
  return {o};
}

SliceBounds unpack_slice(SliceArg slice) {
  SliceBounds b;
  if (PySlice_Unpack(slice.obj, &b.start, &b.stop, &b.step) < 0) fail(take_error_text());
  return b;
}

// Example: length 5 and slice(-2, None, 1) unpack to start -2 and an unbounded stop, which adjust
// to start 3 and stop 5.
void adjust_slice(SliceBounds& b, size_t length) {
  PySlice_AdjustIndices(Py_ssize_t(length), &b.start, &b.stop, b.step);
}

}  // namespace vurek::py
