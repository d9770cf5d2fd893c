// The relative strength index of a float history the caller owns (this step's value already
// appended): running moving averages (alpha 1 / length) of the rises and of the falls, then
// 100 − 100 / (1 + rises / falls), with no guard on the division.
#pragma once
#include <cmath>
#include <cstdint>
#include <span>
#include <tuple>

#include "lib/kernels/ema.hpp"
#include "runtime/series.hpp"

namespace vurek {

struct RsiState {
  EmaState up_avg;
  EmaState down_avg;
  Series<double> up;    // one rise per call
  Series<double> down;  // one fall per call
  auto histories() { return std::tie(up, down); }
};

// Appends one element to each of `state.up` and `state.down`.
inline double rsi_kernel(RsiState& state, std::span<const double> src, int64_t length) {
  double x = at_offset(src, 0);
  double x1 = at_offset(src, 1);
  double rise = x - x1;
  if (rise < 0.0) rise = 0.0;  // na stays na
  double fall = x1 - x;
  if (fall < 0.0) fall = 0.0;
  state.up.push(rise);
  double up_avg = rma_kernel(state.up_avg, state.up, length);
  state.down.push(fall);
  double down_avg = rma_kernel(state.down_avg, state.down, length);
  double rs = up_avg / down_avg;
  return 100.0 - 100.0 / (1.0 + rs);
}

}  // namespace vurek
