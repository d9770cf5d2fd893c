// Columns handed to pandas as numpy arrays filled in C++, so pandas neither meets an object per
// element nor infers a type for it.
#pragma once
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "py/array.hpp"
#include "py/error.hpp"

namespace vurek::py {

// The memory of new numpy arrays while C++ fills them; the holder runs no Python code until it
// drops it (see py/array.hpp).
class WritableMemory {
 public:
  char* operator[](size_t i) const { return const_cast<char*>(views_[i].data); }

 private:
  friend class TypedColumns;
  std::vector<ArrayView> views_;
};

// The functions that turn filled bytes into columns equal to those pandas infers from lists of
// floats and of UTC `datetime` objects.
class TypedColumns {
 public:
  // Present when numpy imports and pandas gives `datetime` objects the microsecond unit these
  // columns carry; absent for any other pandas (a stand-in module included) and when either
  // import fails with ImportError. Other errors pass on.
  static std::optional<TypedColumns> find();

  // Uninitialised arrays of `count` elements, by `numpy.empty`, one per kind (Float64, or Int64
  // for times).
  std::vector<Ref> new_arrays(size_t count, std::span<const ArrayKind> kinds) const;
  // The memory of the arrays, when each is exactly numpy's own array, of its kind, C-contiguous,
  // writable and of `count` elements, owns its memory, is held by nothing but `arrays` and
  // shares no byte with another; none otherwise (whatever `numpy.empty` is, it steers no
  // write).
  std::optional<WritableMemory> writable(const std::vector<Ref>& arrays,
                                         std::span<const ArrayKind> kinds, size_t count) const;
  // A UTC datetime array of the int64 array read as microseconds since 1970, INT64_MIN for NaT.
  Ref utc_times(const Ref& micros) const;

 private:
  Ref empty_;                            // numpy.empty
  Ref ndarray_;                          // numpy's own array type
  std::optional<Py_ssize_t> weak_list_;  // where an array keeps its weak references
  Ref array_;                            // pandas.array
  Ref time_dtype_;                       // what pandas infers for UTC `datetime` objects
};

// A new list of `count` Nones.
Ref none_list(size_t count);
// `pandas.DataFrame(columns)`, pandas imported here.
Ref data_frame(PyObject* columns);

}  // namespace vurek::py
