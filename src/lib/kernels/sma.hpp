// The rolling-sum state behind every simple moving average and rolling sum: a running sum of
// the newest `length` values of one history (na counted as 0) and a count of the values that
// were not na, so an update costs the same whatever the length.
#pragma once
#include <cmath>
#include <cstdint>
#include <span>

#include "runtime/series.hpp"

namespace vurek {

struct SmaState {
  bool strict = true;        // the sum reads na until `length` values that are not na came
  int64_t non_na_count = 0;  // values that were not na, never decremented
  double rolling_sum = 0.0;  // once na, na for good
};

// Folds the newest element of `history` (the current value, already appended by the owner)
// into the state. The value `length` steps back leaves the sum; a length that is not below
// the history's length (negative ones included, compared unsigned) takes nothing out. The
// current value is added before the old one is taken out, each in its own operation.
// `Line` is any view that `at_offset` reads (a span, or a line derived from one).
template <class Line>
inline void sma_update_over(SmaState& state, const Line& history, int64_t length) {
  double x = at_offset(history, 0);
  if (!std::isnan(x)) state.non_na_count += 1;
  double old = at_offset(history, uint64_t(length));
  double s = state.rolling_sum;
  if (!std::isnan(s)) s = s + nz(x);
  if (!std::isnan(s)) s = s - nz(old);
  state.rolling_sum = s;
}
inline void sma_update(SmaState& state, std::span<const double> history, int64_t length) {
  sma_update_over(state, history, length);
}

// The strict rolling sum after an update: na while fewer than `length` values were not na.
inline double rolling_sum_value(const SmaState& state, int64_t length) {
  if (state.strict && state.non_na_count < length) return kNa;
  return state.rolling_sum;
}

// The simple average: the strict rolling sum divided by the length.
inline double sma_value(const SmaState& state, int64_t length) {
  double v = rolling_sum_value(state, length);
  if (std::isnan(v)) return kNa;
  return v / double(length);
}

// One call of each: the update, then the strict rolling sum or the simple average.
inline double rolling_sum_kernel(SmaState& state, std::span<const double> history, int64_t length) {
  sma_update(state, history, length);
  return rolling_sum_value(state, length);
}
inline double sma_kernel(SmaState& state, std::span<const double> history, int64_t length) {
  sma_update(state, history, length);
  return sma_value(state, length);
}

}  // namespace vurek
