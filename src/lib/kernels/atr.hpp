// The true range of a bar and the average true range: the running moving average (alpha
// 1 / length) of one true range per call, over high, low and close histories the caller owns
// and has already extended with this step's values.
#pragma once
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <tuple>

#include "lib/kernels/ema.hpp"
#include "runtime/series.hpp"

namespace vurek {

// The true range of the newest step. When the previous high, low or close is missing or na
// (the first step included), high − low with `handle_na`, else na.
inline double true_range(std::span<const double> high, std::span<const double> low,
                         std::span<const double> close, bool handle_na) {
  double h = at_offset(high, 0);
  double l = at_offset(low, 0);
  double pc = at_offset(close, 1);
  if (std::isnan(at_offset(high, 1)) || std::isnan(at_offset(low, 1)) || std::isnan(pc)) {
    return handle_na ? h - l : kNa;
  }
  return max_or_na(max_or_na(h - l, std::fabs(h - pc)), std::fabs(l - pc));
}

struct AtrState {
  EmaState ema;       // smoothing of the true range
  Series<double> tr;  // one true range per call
  auto histories() { return std::tie(tr); }
};

// The average true range over `length`; na on every call without a length (the true range is
// still kept). Appends one element to `state.tr`.
inline double atr_kernel(AtrState& state, std::span<const double> high, std::span<const double> low,
                         std::span<const double> close, std::optional<int64_t> length) {
  state.tr.push(true_range(high, low, close, true));
  double alpha = length ? 1.0 / double(*length) : kNa;
  return ema_kernel_with(state.ema, state.tr, length, alpha);
}

}  // namespace vurek
