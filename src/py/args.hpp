// Matching call arguments to parameters, with the interpreter's own TypeError wording.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "py/python.hpp"

namespace vurek::py {

namespace detail {

// Where `c` first (or last) stands in `s`, npos if nowhere. Plain loops: the library's search
// is not a constant expression in a build with the undefined-behaviour checks.
constexpr size_t first_of(std::string_view s, char c) {
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == c) return i;
  }
  return std::string_view::npos;
}
constexpr size_t last_of(std::string_view s, char c) {
  for (size_t i = s.size(); i > 0; --i) {
    if (s[i - 1] == c) return i - 1;
  }
  return std::string_view::npos;
}

}  // namespace detail

// Calls `fn` with each parameter item of a text signature, as written between its parentheses
// without leading spaces ("other", "timeframe=None"); "$self" and empty items are skipped. The
// parser and the compile-time count of parameters read a text through this one walk.
template <class Fn>
constexpr void for_each_parameter(std::string_view text, Fn&& fn) {
  size_t open = detail::first_of(text, '(');
  size_t close = detail::last_of(text, ')');
  std::string_view inner = text.substr(open + 1, close - open - 1);
  while (!inner.empty()) {
    size_t comma = detail::first_of(inner, ',');
    std::string_view item = inner.substr(0, comma);
    inner = comma == std::string_view::npos ? std::string_view{} : inner.substr(comma + 1);
    while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
    if (item.empty() || item.front() == '$') continue;
    fn(item);
  }
}

// The number of parameters a text signature names, the instance ("$self") not counted.
constexpr size_t parameter_count(std::string_view text) {
  size_t n = 0;
  for_each_parameter(text, [&n](std::string_view) { ++n; });
  return n;
}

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
