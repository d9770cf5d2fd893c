// Sequences of floats, read by one reader: a float64 numpy array (or a pandas Series over one)
// from its memory, any other sequence element by element. A str or an object without the
// sequence protocol is refused with TypeError; an element is converted as a float argument is.
#pragma once
#include <span>
#include <vector>

#include "py/convert.hpp"

namespace vurek::py {

// The values of a sequence, read in place where they lie in an array's memory.
class FloatSequence {
 public:
  std::span<const double> values() const { return values_; }
  // Copies values read in place, so that the array's later changes do not reach them.
  void detach();

 private:
  friend FloatSequence read_floats(PyObject* seq);
  Ref array_;                 // the array read in place
  std::vector<double> copy_;  // the values, when not read in place
  std::span<const double> values_;
};

// In place, for a reader that runs no interpreter code until it is done with the values:
// any code may write to the array.
FloatSequence read_floats(PyObject* seq);

// A float sequence argument, read by `read_floats`: in place while no argument after it can run
// interpreter code (the glue settles it before they are converted), else copied.
class FloatArgument {
 public:
  explicit FloatArgument(FloatSequence seq) : seq_(std::move(seq)) {}
  std::span<const double> values() const { return seq_.values(); }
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
