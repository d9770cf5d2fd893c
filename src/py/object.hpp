// Small reads of interpreter objects for the class files: attributes, a dict's items, texts,
// integers that may not convert, and the pending error as text.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "py/convert.hpp"
#include "py/error.hpp"

namespace vurek::py {

inline bool is_none(PyObject* obj) { return obj == Py_None; }

// The attribute `name` of `obj`; raises PyError with the interpreter's error when it fails.
Ref attribute(PyObject* obj, const char* name);
// Whether `obj` has the attribute: an AttributeError means no; any other error passes on.
bool has_attribute(PyObject* obj, const char* name);

// A snapshot of a dict's (key, value) pairs, so that converting them may run interpreter code;
// TypeError for anything but a dict.
std::vector<std::pair<Ref, Ref>> dict_items(PyObject* obj);

// The UTF-8 bytes of any str, lone surrogates kept as they stand; TypeError for anything else.
std::string utf8_with_surrogates(PyObject* obj);

// `obj` as a signed 64-bit integer (through `__index__`), or none, with the error cleared, when
// it does not convert.
std::optional<int64_t> int64_if_convertible(PyObject* obj);

// A `slice` argument, borrowed for the call.
struct SliceArg {
  PyObject* obj;
};
template <>
struct Converter<SliceArg> {
  // TypeError naming PySlice for anything but a slice.
  static SliceArg convert(PyObject* o);
};
// The start, stop and step of a slice.
struct SliceBounds {
  Py_ssize_t start = 0;
  Py_ssize_t stop = 0;
  Py_ssize_t step = 0;
};
// The bounds as given (their `__index__` may run Python code); an internal failure with the
// error's text when one cannot be read.
SliceBounds unpack_slice(SliceArg slice);
// The bounds clipped to a sequence of `length`, as `slice.indices` does.
void adjust_slice(SliceBounds& bounds, size_t length);

// Takes the pending interpreter error out of the indicator and gives it as "TypeName: text".
std::string take_error_text();

}  // namespace vurek::py
