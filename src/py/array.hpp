// Numpy memory read and written in place: a one-dimensional numpy array, or a pandas Series over
// one, seen through `__array_interface__` (the stable ABI has no buffer protocol before 3.11).
//
// An address into an array's memory is good only while no Python code runs: a property, a
// finaliser run by the cycle collector, or any other code may resize the array or replace its
// data. An ArrayView therefore holds the collector off from before numpy's getter takes the
// address (the getter itself allocates after it) until the view is dropped, and whoever holds a
// view calls nothing that can run Python code (no attribute, no call, no release of an object
// whose finaliser may run) before dropping it; anything such a caller needs later is copied out.
// The getter itself runs numpy's Python code for a dtype with fields, so a view is taken only of
// an array whose dtype, read first, is one of the plain kinds below.
#pragma once
#include <cstdint>
#include <optional>

#include "py/collector.hpp"
#include "py/error.hpp"

namespace vurek::py {

// The element kinds read in place; anything else is read element by element.
enum class ArrayKind { Float64, Int64, DateTime64 };

// A strided one-dimensional array of 8-byte elements.
struct ArrayView {
  Ref owner;  // keeps the array alive; released after the pause ends
  CollectorPause pause;
  const char* data = nullptr;
  Py_ssize_t size = 0;
  Py_ssize_t stride = 8;  // in bytes; any sign, unaligned or 0 for a broadcast array
  ArrayKind kind = ArrayKind::Float64;
  int64_t units_per_second = 1;  // for DateTime64: 1, 1000, 1000000 or 1000000000
  bool writable = false;

  // The elements, one after the other, into `out` (room for `size` of them); they may be
  // unaligned in a strided view.
  void copy_to(void* out) const;
};

// A view of `array` when it is exactly of numpy's own array type `ndarray` (whose
// `__array_interface__` no Python code can change), one-dimensional, of a dtype without fields
// whose elements are of a kind above in this machine's byte order; none otherwise. No Python
// code runs on the way.
std::optional<ArrayView> ndarray_view(PyObject* array, PyObject* ndarray);
// A float64 view of `column` (numpy's own array, or a pandas.Series whose values are one), or
// none.
std::optional<ArrayView> float64_view(PyObject* column);

// A datetime64 view of `column` when it is a pandas Series of datetime64 values whose zone
// equals `utc` (the values are those of UTC), or none. pandas' calls on the way run before the
// view is taken. Naive arrays are not read: their elements carry no zone, and converting them
// one by one gives the error they deserve.
std::optional<ArrayView> utc_datetime64_view(PyObject* column, PyObject* utc);

}  // namespace vurek::py
