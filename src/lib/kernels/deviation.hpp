// Mean absolute deviation and standard deviation of the newest n values of a history around
// their rolling mean (kept in the caller's SmaState, one state per use).
//
// A term past the history's start is na and makes the sum na, and so does a na mean; the sums
// therefore stop at the first na term and never walk further than the history holds.
#pragma once
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include "lib/kernels/sma.hpp"
#include "runtime/series.hpp"

namespace vurek {

namespace detail {
// The sum of term(src[j] - mean) for j = 0 to n - 1, added newest first; na for n of 0 or less,
// a na mean, a window longer than the history or any na term.
template <class Term>
inline double deviation_sum(std::span<const double> src, int64_t n, double mean, Term term) {
  if (n <= 0 || std::isnan(mean) || uint64_t(n) > uint64_t(src.size())) return kNa;
  const size_t newest = src.size() - 1;
  double sum = 0.0;
  for (size_t j = 0; j < size_t(n); ++j) {
    double t = term(src[newest - j] - mean);
    if (std::isnan(t)) return kNa;
    sum = sum + t;
  }
  return sum;
}
}  // namespace detail

// (deviation, mean): the mean of |src[j] - mean| for j = 0 to n - 1, and the rolling mean
// itself. The deviation is na for n of 0 or less, during the warm-up and while a na value lies
// among the newest n.
inline std::pair<double, double> dev_kernel(SmaState& state, std::span<const double> src,
                                            int64_t n) {
  sma_update(state, src, n);
  const double mean = sma_value(state, n);
  double sum = detail::deviation_sum(src, n, mean, [](double r) { return std::fabs(r); });
  if (std::isnan(sum)) return {kNa, mean};
  return {sum / double(n), mean};
}

// The standard deviation of the newest `length` values around their rolling mean, divided by
// n when `biased` is yes and by n - 1 when it is no or na. A deviation of at most 1e-10 counts
// as 0; any larger one counts as itself. Without a length the value is folded into the mean's
// state (added and taken out again, as with length 0) and the result is na.
inline double stdev_kernel(SmaState& state, std::span<const double> src,
                           std::optional<int64_t> length, Flag biased) {
  if (!length) {
    sma_update(state, src, 0);
    return kNa;
  }
  const int64_t n = *length;
  sma_update(state, src, n);
  const double mean = sma_value(state, n);
  double sum = detail::deviation_sum(src, n, mean, [](double r) {
    double d = std::fabs(r) <= 1e-10 ? 0.0 : r;
    return d * d;
  });
  if (std::isnan(sum)) return kNa;  // n is 1 or more past this point
  const double divisor = biased == Flag::yes ? double(n) : double(n - 1);
  return std::sqrt(sum / divisor);
}

}  // namespace vurek
