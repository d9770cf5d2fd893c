// Numpy-backed columns read in place: a one-dimensional numpy array, or a pandas Series over
// one, seen through `__array_interface__` (the stable ABI has no buffer protocol before 3.11).
#pragma once
#include <cstdint>
#include <cstring>
#include <optional>

#include "py/error.hpp"

namespace vurek::py {

// The element kinds read in place; anything else is read element by element.
enum class ArrayKind { Float64, DateTime64 };

// A strided one-dimensional array of 8-byte elements; `owner` keeps the memory alive.
struct ArrayView {
  Ref owner;
  const char* data = nullptr;
  Py_ssize_t size = 0;
  Py_ssize_t stride = 8;  // in bytes
  ArrayKind kind = ArrayKind::Float64;
  int64_t units_per_second = 1;  // for DateTime64: 1, 1000, 1000000 or 1000000000

  // Elements may be unaligned in a strided view: copy them out.
  double float_at(Py_ssize_t i) const {
    double v;
    std::memcpy(&v, data + i * stride, sizeof v);
    return v;
  }
};

// A float64 view of `column` (numpy's own ndarray, or a pandas.Series whose values are one), or
// none.
std::optional<ArrayView> float64_view(PyObject* column);
// A datetime64 view of `column` when it is a pandas Series whose zone equals
// `datetime.timezone.utc` (values in UTC), or none. Naive arrays are not viewed: their elements
// carry no zone, and converting them one by one gives the error they deserve.
std::optional<ArrayView> utc_datetime64_view(PyObject* column, PyObject* utc);

}  // namespace vurek::py
