// Conversions between interpreter objects and plain C++ values. Each raises PyError on failure,
// with the interpreter's own error (TypeError, OverflowError, ValueError) set.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "base/time.hpp"
#include "py/error.hpp"

namespace vurek::py {

double to_double(PyObject* obj);
int64_t to_int64(PyObject* obj);
// OverflowError outside the signed 32-bit range.
int32_t to_int32(PyObject* obj);
uint64_t to_uint64(PyObject* obj);
// True, False or a numpy boolean scalar (of numpy's own type); 0 and 1 are refused.
bool to_strict_bool(PyObject* obj);
std::string to_string(PyObject* obj);
UtcDateTime to_datetime(PyObject* obj);
Duration to_duration(PyObject* obj);
// `datetime.timezone.utc`, borrowed; it lives as long as the process.
PyObject* utc_timezone();
// The attribute `name` of the module `module_name` if that module is imported already and has
// it; empty otherwise (a module blocked by None in sys.modules included). Nothing is imported.
Ref imported_attribute(const char* module_name, const char* name);
// The type `name` of the imported numpy when it is one of numpy's own: a type made in C whose
// module is numpy. A class written in Python never passes, whatever it is named or wherever it
// is registered. Empty otherwise; nothing is imported.
Ref numpy_type(const char* name);
// pandas' NaT or a numpy datetime64 NaT: a missing time, as None is.
bool is_not_a_time(PyObject* obj);
// Whether `obj` is a mapping: a dict, or an instance of `collections.abc.Mapping`.
bool is_mapping(PyObject* obj);
// The str names that `dir(obj)` lists, in its order.
std::vector<std::string> attribute_names(PyObject* obj);
// Refuses str; anything else must offer the sequence protocol.
void check_sequence(PyObject* obj);
// Asks a sequence its length, as list() does before it iterates: an error of its __len__ (a
// negative length included) passes on; a sequence without a length is taken as it is.
void check_reported_length(PyObject* seq);

Ref from_double(double v);
Ref from_int64(int64_t v);
Ref from_uint64(uint64_t v);
Ref from_bool(bool v);
Ref from_string(const std::string& s);
Ref from_datetime(const UtcDateTime& t);
Ref from_duration(const Duration& d);
Ref none();

// Walks any sequence (list, tuple or other) element by element, in iteration order.
template <class Fn>
void for_each_item(PyObject* seq, Fn&& fn) {
  check_sequence(seq);
  if (PyList_Check(seq)) {
    // The list may change while elements convert; read its size anew each time.
    for (Py_ssize_t i = 0; i < PyList_Size(seq); ++i) {
      Ref item = Ref::borrow(PyList_GetItem(seq, i));
      fn(item.get());
    }
    return;
  }
  check_reported_length(seq);
  Ref iter = check(Ref::steal(PyObject_GetIter(seq)));
  while (Ref item = Ref::steal(PyIter_Next(iter.get()))) fn(item.get());
  if (PyErr_Occurred()) throw PyError{};
}

// A parameter that may be omitted; when given, it is converted as T (None only if T takes it).
template <class T>
struct Defaulted {
  std::optional<T> given;
  T value_or(T fallback) const { return given ? *given : fallback; }
};

// Whether converting each of `args[0..count)` runs no interpreter code and looks nothing up, as
// whatever kind of parameter it is given to: each is absent (nullptr), None, or an exact int,
// float or bool. Every conversion above takes these without an attribute or a module look-up:
// to_double and to_int64 read them in C, and to_strict_bool refuses an int or a float before it
// looks numpy's boolean type up.
bool converts_without_code(PyObject* const* args, size_t count);

// Argument conversion by type. Specialised for library records beside each class.
template <class T>
struct Converter;

template <>
struct Converter<double> {
  static double convert(PyObject* o) { return to_double(o); }
};
template <>
struct Converter<int64_t> {
  static int64_t convert(PyObject* o) { return to_int64(o); }
};
template <>
struct Converter<int32_t> {
  static int32_t convert(PyObject* o) { return to_int32(o); }
};
template <>
struct Converter<uint64_t> {
  static uint64_t convert(PyObject* o) { return to_uint64(o); }
};
template <>
struct Converter<bool> {
  static bool convert(PyObject* o) { return to_strict_bool(o); }
};
template <>
struct Converter<std::string> {
  static std::string convert(PyObject* o) { return to_string(o); }
};
template <>
struct Converter<UtcDateTime> {
  static UtcDateTime convert(PyObject* o) { return to_datetime(o); }
};
template <>
struct Converter<Duration> {
  static Duration convert(PyObject* o) { return to_duration(o); }
};
template <>
struct Converter<PyObject*> {  // any object, borrowed
  static PyObject* convert(PyObject* o) { return o; }
};
template <class T>
struct Converter<std::optional<T>> {
  static std::optional<T> convert(PyObject* o) {
    if (o == Py_None) return std::nullopt;
    return Converter<T>::convert(o);
  }
};
template <>
struct Converter<OptTime> {  // as an optional date-time: None for an absent time
  static OptTime convert(PyObject* o) { return Converter<std::optional<UtcDateTime>>::convert(o); }
};
template <class T>
struct Converter<std::vector<T>> {
  static std::vector<T> convert(PyObject* o) {
    std::vector<T> out;
    for_each_item(o, [&](PyObject* item) { out.push_back(Converter<T>::convert(item)); });
    return out;
  }
};

template <class T>
struct IsDefaulted : std::false_type {};
template <class T>
struct IsDefaulted<Defaulted<T>> : std::true_type {};
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

// Converts one matched argument (nullptr when omitted), re-wording a TypeError with its name.
template <class T>
T convert_arg(PyObject* o, const char* name) {
  if constexpr (IsDefaulted<T>::value) {
    if (!o) return {};
    return {convert_arg<typename decltype(T::given)::value_type>(o, name)};
  } else {
    if constexpr (IsOptional<T>::value) {
      if (!o) return std::nullopt;
    }
    try {
      return Converter<T>::convert(o);
    } catch (const PyError&) {
      reword_type_error(name);
      throw;
    }
  }
}

// Conversion of results by type; library records add overloads of `to_python` beside them.
inline Ref to_python(Ref r) { return r; }
inline Ref to_python(double v) { return from_double(v); }
inline Ref to_python(int64_t v) { return from_int64(v); }
inline Ref to_python(uint64_t v) { return from_uint64(v); }
inline Ref to_python(bool v) { return from_bool(v); }
inline Ref to_python(const std::string& v) { return from_string(v); }
inline Ref to_python(const UtcDateTime& v) { return from_datetime(v); }
inline Ref to_python(const Duration& v) { return from_duration(v); }
inline Ref to_python(const OptTime& v) { return v ? from_datetime(*v) : none(); }
template <class T>
Ref to_python(const std::optional<T>& v) {
  if (!v) return none();
  return to_python(*v);
}
template <class T>
Ref to_python(const std::vector<T>& items) {
  Ref list = check(Ref::steal(PyList_New(Py_ssize_t(items.size()))));
  for (size_t i = 0; i < items.size(); ++i) {
    Ref item = to_python(items[i]);
    PyList_SetItem(list.get(), Py_ssize_t(i), item.release());  // steals
  }
  return list;
}

// A dict built key by key, in insertion order, each value converted by `to_python`.
class DictBuilder {
 public:
  DictBuilder() : dict_(check(Ref::steal(PyDict_New()))) {}
  template <class T>
  DictBuilder& put(const char* key, const T& value) {
    set(key, to_python(value));
    return *this;
  }
  DictBuilder& put(const char* key, Ref value) {
    set(key, std::move(value));
    return *this;
  }
  Ref take() { return std::move(dict_); }

 private:
  void set(const char* key, Ref value) {
    if (PyDict_SetItemString(dict_.get(), key, value.get()) < 0) throw PyError{};
  }
  Ref dict_;
};

}  // namespace vurek::py
