// Rate of change of a history over `length` steps, in percent.
#pragma once
#include <cstdint>
#include <span>

#include "runtime/series.hpp"

namespace vurek {

// (100 * (x[0] - x[length])) / x[length]: the difference, its product with 100, then the
// division. Stateless; na while the history holds `length` or fewer elements and for a negative
// length (the offset is compared unsigned, so no length reads outside the history).
inline double roc_kernel(std::span<const double> history, int64_t length) {
  double old = at_offset(history, uint64_t(length));
  return (100.0 * (at_offset(history, 0) - old)) / old;
}

}  // namespace vurek
