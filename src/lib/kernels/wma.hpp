// The linearly weighted average of the newest `length` values of a history: weight
// length · (length − j) for the value j steps back, divided by the sum of the weights.
//
// The result is na for a length of 0 or below, for a window longer than the history and for
// any na in the window, so the walk stops as soon as one of these is seen: its cost is bounded
// by the history, whatever the length. Weights are exact products in 128-bit unsigned
// arithmetic (no signed overflow), rounded once to a float.
#pragma once
#include <cmath>
#include <cstdint>
#include <span>

#include "runtime/series.hpp"

namespace vurek {

// The weighted average keeps no state; this empty state lets it run as a stage.
struct WmaState {};

inline double wma_value(std::span<const double> history, int64_t length) {
  if (length <= 0 || uint64_t(length) > uint64_t(history.size())) return kNa;
  const uint64_t n = uint64_t(length);
  const double* newest = history.data() + history.size() - 1;
  double sum = 0.0;
  double norm = 0.0;
  if (n < (uint64_t(1) << 26)) {
    // Both factors and their product (below 2^52) are exact in a double: the same weights
    // without the wide integer conversion.
    const double dn = double(n);
    for (uint64_t j = 0; j < n; ++j) {
      double x = *(newest - j);
      if (std::isnan(x)) return kNa;
      double w = dn * double(n - j);
      sum = sum + x * w;
      norm = norm + w;
    }
  } else {
    for (uint64_t j = 0; j < n; ++j) {
      double x = *(newest - j);
      if (std::isnan(x)) return kNa;
      double w = double(static_cast<unsigned __int128>(n) * (n - j));
      sum = sum + x * w;
      norm = norm + w;
    }
  }
  return sum / norm;
}

inline double wma_kernel(WmaState&, std::span<const double> history, int64_t length) {
  return wma_value(history, length);
}

// The symmetric weighted average of the newest four values, weights 1, 2, 2, 1 over 6, summed
// oldest first; na while the history holds fewer than four values or when any of them is na.
// The na is returned, not left to the sum: which of two NaNs a sum passes on is the compiler's
// choice of operand order, so a NaN source (-NaN) could come out with either sign.
inline double swma_value(std::span<const double> h) {
  double x0 = at_offset(h, 0), x1 = at_offset(h, 1), x2 = at_offset(h, 2), x3 = at_offset(h, 3);
  if (std::isnan(x0) || std::isnan(x1) || std::isnan(x2) || std::isnan(x3)) return kNa;
  return ((x3 / 6.0 + (x2 + x2) / 6.0) + (x1 + x1) / 6.0) + x0 / 6.0;
}

}  // namespace vurek
