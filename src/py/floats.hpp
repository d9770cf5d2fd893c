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

 private:
  friend FloatSequence read_floats(PyObject* seq);
  Ref array_;                 // the array read in place
  std::vector<double> copy_;  // the values, when not read in place
  std::span<const double> values_;
};

// In place, for a reader that runs no interpreter code until it is done with the values:
// any code may write to the array.
FloatSequence read_floats(PyObject* seq);
// Copied, for every other reader.
std::vector<double> read_float_values(PyObject* seq);

// A float sequence argument: copied, since the arguments after it may run any code.
struct FloatValues {
  std::vector<double> values;
};
template <>
struct Converter<FloatValues> {
  static FloatValues convert(PyObject* o);
};

}  // namespace vurek::py
