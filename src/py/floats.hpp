// Sequences of floats, read by one reader: a float64 numpy array (or a pandas Series over one)
// from its memory, any other sequence element by element. A str or an object without the
// sequence protocol is refused with TypeError; an element is converted as a float argument is.
#pragma once
#include <cstddef>
#include <cstring>
#include <optional>
#include <vector>

#include "base/buffer.hpp"
#include "py/array.hpp"
#include "py/convert.hpp"

namespace vurek::py {

// The values of a sequence: read in place from an array's memory (any stride), or copied.
class FloatSequence {
 public:
  size_t size() const { return size_; }
  double operator[](size_t i) const {
    double v;
    std::memcpy(&v, data_ + std::ptrdiff_t(i) * stride_, sizeof v);  // may be unaligned
    return v;
  }
  // Copies values read in place, so that Python code run afterwards cannot reach them. A
  // broadcast or overlapping array gives the bytes it spans, fewer than its elements.
  void detach();

 private:
  friend FloatSequence read_floats(PyObject* seq);
  std::optional<ArrayView> view_;  // while read in place
  Buffer<double> copy_;            // the values (or bytes), when not read in place
  const char* data_ = nullptr;
  std::ptrdiff_t stride_ = sizeof(double);
  size_t size_ = 0;
};

// In place, for a reader that runs no Python code until it is done with the values or has
// detached them (the view holds the cycle collector off meanwhile: see py/array.hpp).
FloatSequence read_floats(PyObject* seq);
// The elements of a sequence converted one by one, as read_floats does with any sequence but a
// float64 array.
Buffer<double> convert_floats(PyObject* seq);

// A float sequence argument, read by `read_floats`: in place while no argument after it can run
// Python code (the glue settles it before they are converted), else copied.
class FloatArgument {
 public:
  explicit FloatArgument(FloatSequence seq) : seq_(std::move(seq)) {}
  const FloatSequence& values() const { return seq_; }
  void settle(bool later_arguments_run_no_code) {
    if (!later_arguments_run_no_code) seq_.detach();
  }

 private:
  FloatSequence seq_;
};
template <>
struct Converter<FloatArgument> {
  static FloatArgument convert(PyObject* o) { return FloatArgument(read_floats(o)); }
};

}  // namespace vurek::py
