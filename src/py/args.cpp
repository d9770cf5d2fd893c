/*
 * Turns a text signature into a parameter list, then fills one output slot per parameter from a
 * call's positional and keyword arguments. Signature::parse runs once per binding. match_fastcall
 * and match_tuple each clear the output, copy positional objects in order, place each keyword by
 * name, and then check that every parameter without a default received an object. Each failure
 * raises TypeError, worded like the interpreter's own messages, and the output holds only borrowed
 * objects.
 */
#include "py/args.hpp"

#include "py/error.hpp"

namespace vurek::py {

Signature Signature::parse(std::string_view text) {
  Signature sig;
  // With no "(" the whole text becomes the name; a constructor's text such as "(open_time=None)"
  // gives an empty name.
  auto open = text.find('(');
  sig.name = std::string(text.substr(0, open));
  for_each_parameter(text, [&sig](std::string_view item) {
    auto eq = item.find('=');
    // The name is everything before "=", and any "=" makes the parameter optional, whatever its
    // default.
    sig.params.push_back({std::string(item.substr(0, eq)), eq != std::string_view::npos});
  });
  // Example: "(a=1, b)" gives required() 1 and required_first false, because b is required yet
  // follows optional a.
  bool seen_optional = false;
  for (const auto& p : sig.params) {
    if (p.optional) {
      seen_optional = true;
    } else {
      sig.required_ += 1;
      if (seen_optional) sig.required_first = false;
    }
  }
  return sig;
}

namespace {

[[noreturn]] void too_many_positional(const Signature& sig, const char* function,
                                      Py_ssize_t given) {
  Py_ssize_t max = Py_ssize_t(sig.params.size()), min = sig.required();
  // Example: min 1, max 3, given 4 gives "f() takes from 1 to 3 positional arguments but 4 were
  // given".
  std::string takes = min == max ? std::to_string(max)
                                 : "from " + std::to_string(min) + " to " + std::to_string(max);
  std::string text = std::string(function) + "() takes " + takes + " positional argument" +
                     (min == max && max == 1 ? "" : "s") + " but " + std::to_string(given) +
                     (given == 1 ? " was" : " were") + " given";
  raise(PyExc_TypeError, text);
}

[[noreturn]] void missing(const Signature& sig, const char* function, PyObject** out) {
  std::vector<std::string> names;
  for (size_t i = 0; i < sig.params.size(); ++i) {
    if (!out[i] && !sig.params[i].optional) names.push_back("'" + sig.params[i].name + "'");
  }
  std::string list;
  for (size_t i = 0; i < names.size(); ++i) {
    // Two names give "'a' and 'b'"; three give "'a', 'b', and 'c'".
    if (i > 0) list += names.size() == 2 ? " and " : (i + 1 == names.size() ? ", and " : ", ");
    list += names[i];
  }
  std::string text = std::string(function) + "() missing " + std::to_string(names.size()) +
                     " required positional argument" + (names.size() == 1 ? "" : "s") + ": " + list;
  raise(PyExc_TypeError, text);
}

void place_keyword(const Signature& sig, const char* function, PyObject* key, PyObject* value,
                   PyObject** out) {
  Py_ssize_t size = 0;
  // A key that is not a string, or that fails to encode, leaves name null; any pending error is
  // cleared so the TypeError replaces it.
  const char* name = PyUnicode_Check(key) ? PyUnicode_AsUTF8AndSize(key, &size) : nullptr;
  if (!name) {
    PyErr_Clear();
    raise(PyExc_TypeError, std::string(function) + "() keywords must be strings");
  }
  std::string_view wanted(name, size_t(size));
  for (size_t i = 0; i < sig.params.size(); ++i) {
    if (sig.params[i].name != wanted) continue;
    // The slot is already taken, either by a positional argument or by an earlier keyword.
    if (out[i]) {
      raise(PyExc_TypeError, std::string(function) + "() got multiple values for argument '" +
                                 sig.params[i].name + "'");
    }
    out[i] = value;
    return;
  }
  raise(PyExc_TypeError, std::string(function) + "() got an unexpected keyword argument '" +
                             std::string(wanted) + "'");
}

void check_complete(const Signature& sig, const char* function, PyObject** out) {
  for (size_t i = 0; i < sig.params.size(); ++i) {
    // missing lists every absent required name at once, so the first gap ends the loop.
    if (!out[i] && !sig.params[i].optional) missing(sig, function, out);
  }
}

}  // namespace

void match_fastcall(const Signature& sig, const char* function, PyObject* const* args,
                    Py_ssize_t nargs, PyObject* kwnames, PyObject** out) {
  Py_ssize_t count = Py_ssize_t(sig.params.size());
  // Omitted parameters must read nullptr, and check_complete relies on that to find gaps.
  for (Py_ssize_t i = 0; i < count; ++i) out[i] = nullptr;
  if (nargs > count) too_many_positional(sig, function, nargs);
  for (Py_ssize_t i = 0; i < nargs; ++i) out[i] = args[i];
  // The shortcut needs required_first: with "(a=1, b)" and one positional, b is still missing.
  if (!kwnames && sig.required_first && nargs >= sig.required()) return;  // the common call
  Py_ssize_t nkw = kwnames ? PyTuple_Size(kwnames) : 0;
  for (Py_ssize_t k = 0; k < nkw; ++k) {
    // Keyword values follow the positional ones in args, in the order of kwnames.
    place_keyword(sig, function, PyTuple_GetItem(kwnames, k), args[nargs + k], out);
  }
  check_complete(sig, function, out);
}

void match_tuple(const Signature& sig, const char* function, PyObject* args, PyObject* kwargs,
                 PyObject** out) {
  Py_ssize_t count = Py_ssize_t(sig.params.size());
  for (Py_ssize_t i = 0; i < count; ++i) out[i] = nullptr;
  // A null tuple means no positional arguments.
  Py_ssize_t nargs = args ? PyTuple_Size(args) : 0;
  if (nargs > count) too_many_positional(sig, function, nargs);
  for (Py_ssize_t i = 0; i < nargs; ++i) out[i] = PyTuple_GetItem(args, i);
  // Each key goes through place_keyword, which rejects unknown names and duplicates.
  if (kwargs) {
    PyObject *key, *value;
    Py_ssize_t pos = 0;
    while (PyDict_Next(kwargs, &pos, &key, &value)) place_keyword(sig, function, key, value, out);
  }
  check_complete(sig, function, out);
}

}  // namespace vurek::py
