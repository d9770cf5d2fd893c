// Errors across the boundary: C++ exceptions inside, interpreter exceptions outside.
#pragma once
#include <exception>
#include <string>

#include "base/failure.hpp"
#include "py/ref.hpp"

namespace vurek::py {

// Thrown when the interpreter's error indicator is already set.
struct PyError {};

// Raises `type(message)` and unwinds to the boundary.
[[noreturn]] void raise(PyObject* type, const std::string& message);
// Unwinds if `result` is null (the interpreter's error is then set).
inline PyObject* check(PyObject* result) {
  if (!result) throw PyError{};
  return result;
}
inline Ref check(Ref result) {
  if (!result) throw PyError{};
  return result;
}

// The interpreter's pending error, taken out of the indicator and owned; restore() sets it again.
struct PendingError {
  Ref type, value, trace;
  static PendingError fetch() noexcept;
  // Makes `value` an exception instance and attaches the traceback to it.
  void normalize() noexcept;
  void restore() noexcept;
};

// The library's own exception type, derived from BaseException, made once on first use.
PyObject* internal_failure_type();
// Sets InternalFailure(message) as the current error.
void set_internal_failure(const std::string& message);

// Re-words a pending TypeError as "argument 'name': <text>"; other errors stay as they are.
void reword_type_error(const char* name);

// "'<qualname of obj's type>' object cannot be converted to '<expected>'"
std::string wrong_class_text(PyObject* obj, const char* expected);

// Translates the active C++ exception into the interpreter's error indicator.
void set_error_from_exception() noexcept;

// Runs `body` and turns any exception into the interpreter's error, returning `failed`.
template <class Body, class R = decltype(std::declval<Body>()())>
R guard(Body&& body, R failed) noexcept {
  try {
    return body();
  } catch (...) {
    set_error_from_exception();
    return failed;
  }
}

}  // namespace vurek::py
