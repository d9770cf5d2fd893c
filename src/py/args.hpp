// Matching call arguments to parameters, with the interpreter's own TypeError wording.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "py/python.hpp"

namespace vurek::py {

// A parameter list read from a text signature such as "merge($self, other)" or
// "(open_time=None, open=None)": a parameter written with "=" may be omitted.
struct Signature {
  struct Param {
    std::string name;
    bool optional;
  };
  std::string name;  // the part before "(", empty for constructors
  std::vector<Param> params;
  // Every required parameter stands before every optional one; then a call by position alone
  // is complete as soon as it gives `required()` arguments.
  bool required_first = true;

  static Signature parse(std::string_view text);
  Py_ssize_t required() const { return required_; }

 private:
  Py_ssize_t required_ = 0;
};

// Matches fastcall arguments. `out` receives one borrowed object per parameter, nullptr where
// omitted. `function` names the callee in errors, e.g. "Ohlcv.push". Raises PyError.
void match_fastcall(const Signature& sig, const char* function, PyObject* const* args,
                    Py_ssize_t nargs, PyObject* kwnames, PyObject** out);
// The same for a tuple and an optional dict of keywords (constructors).
void match_tuple(const Signature& sig, const char* function, PyObject* args, PyObject* kwargs,
                 PyObject** out);

}  // namespace vurek::py
