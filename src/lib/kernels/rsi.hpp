// The relative strength index of a float history the caller owns (this step's value already
// appended): running moving averages (alpha 1 / length) of the rises and of the falls, then
// 100 − 100 / (1 + rises / falls), with no guard on the division.
#pragma once
#include <cmath>
#include <cstdint>
#include <span>

#include "lib/kernels/ema.hpp"
#include "runtime/series.hpp"

namespace vurek {

// The rises (Rise true) or falls of a source line, read from the source itself: at offset k the
// move from src[k + 1] to src[k], 0 when it went the other way, na where either end is na. It
// equals a history of one move per call, so the averages need no history of their own.
template <bool Rise>
struct MoveLine {
  std::span<const double> src;
};
template <bool Rise>
double at_offset(const MoveLine<Rise>& line, uint64_t k) {
  double x = at_offset(line.src, k);
  double x1 = at_offset(line.src, k + 1);  // past the start when k is the oldest (or beyond)
  double move = Rise ? x - x1 : x1 - x;
  if (move < 0.0) move = 0.0;  // na stays na
  return move;
}

struct RsiState {
  EmaState up_avg;
  EmaState down_avg;
};

inline double rsi_kernel(RsiState& state, std::span<const double> src, int64_t length) {
  double up_avg = ema_kernel_over(state.up_avg, MoveLine<true>{src}, length, 1.0 / double(length));
  double down_avg =
      ema_kernel_over(state.down_avg, MoveLine<false>{src}, length, 1.0 / double(length));
  double rs = up_avg / down_avg;
  return 100.0 - 100.0 / (1.0 + rs);
}

}  // namespace vurek
