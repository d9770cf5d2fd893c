// Small reads of interpreter objects for the class files: attributes, a dict's items, texts,
// integers that may not convert, and the pending error as text.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "py/error.hpp"

namespace vurek::py {

inline bool is_none(PyObject* obj) { return obj == Py_None; }

// The attribute `name` of `obj`; raises PyError with the interpreter's error when it fails.
Ref attribute(PyObject* obj, const char* name);
// Whether `obj` has the attribute: an AttributeError means no; any other error passes on.
bool has_attribute(PyObject* obj, const char* name);

// The element count of a list, 0 for any other object: a hint for reserving room that runs no
// Python code.
size_t list_size_hint(PyObject* obj);

// A snapshot of a dict's (key, value) pairs, so that converting them may run interpreter code;
// TypeError for anything but a dict.
std::vector<std::pair<Ref, Ref>> dict_items(PyObject* obj);

// The UTF-8 bytes of any str, lone surrogates kept as they stand; TypeError for anything else.
std::string utf8_with_surrogates(PyObject* obj);

// `obj` as a signed 64-bit integer (through `__index__`), or none, with the error cleared, when
// it does not convert.
std::optional<int64_t> int64_if_convertible(PyObject* obj);

// `NotImplemented`, for a comparison left to the other operand.
Ref not_implemented();

// Takes the pending interpreter error out of the indicator and gives it as "TypeName: text".
std::string take_error_text();

}  // namespace vurek::py
