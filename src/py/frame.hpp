// Columns handed to pandas as numpy arrays filled in C++, so pandas neither meets an object per
// element nor infers a type for it.
#pragma once
#include <cstddef>
#include <optional>

#include "py/error.hpp"

namespace vurek::py {

// A new numpy array of 8-byte values and its memory, for C++ to fill.
struct FreshArray {
  Ref array;
  char* data = nullptr;
};

// The functions that turn filled bytes into columns equal to those pandas infers from lists of
// floats and of UTC `datetime` objects.
class TypedColumns {
 public:
  // Present when numpy imports and pandas gives `datetime` objects the microsecond unit these
  // columns carry; absent for any other pandas (a stand-in module included) and when either
  // import fails with ImportError. Other errors pass on.
  static std::optional<TypedColumns> find();

  // Uninitialised arrays of `count` elements: float64, and int64 for times.
  FreshArray new_floats(size_t count) const;
  FreshArray new_times(size_t count) const;
  // A UTC datetime array of the int64 array read as microseconds since 1970, INT64_MIN for NaT.
  Ref utc_times(const FreshArray& micros) const;

 private:
  FreshArray new_array(size_t count, const char* dtype) const;

  Ref empty_;       // numpy.empty
  Ref array_;       // pandas.array
  Ref time_dtype_;  // what pandas infers for UTC `datetime` objects
};

// A new list of `count` Nones.
Ref none_list(size_t count);
// `pandas.DataFrame(columns)`, pandas imported here.
Ref data_frame(PyObject* columns);

}  // namespace vurek::py
