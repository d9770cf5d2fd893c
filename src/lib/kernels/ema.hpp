// The exponential average seeded by a simple average, and its running-moving-average form.
//
// While a length is given and fewer calls than the length have been made, or the previous
// result is na, a call averages through the rolling-sum state (the seed); every other call
// smooths: prev · (1 − alpha) + alpha · x. Constant work per call.
#pragma once
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>

#include "lib/kernels/sma.hpp"
#include "runtime/series.hpp"

namespace vurek {

struct EmaState {
  bool warmup = true;     // while set, calls below the length average; nothing clears it
  int64_t bars_seen = 0;  // calls so far
  SmaState sma;           // the averaging calls' rolling sum, updated only on those calls
  double prev = kNa;      // the previous result
};

// The general form: `length` absent gives na on every call (every call averages, and an
// average without a length is na); `alpha` absent gives 2 / (length + 1). `history` is the
// kernel's input line with the current value already appended; one state per history.
// `Line` is any view that `at_offset` reads (a span, or a line derived from one).
template <class Line>
inline double ema_kernel_over(EmaState& state, const Line& history, std::optional<int64_t> length,
                              std::optional<double> alpha) {
  double a = alpha ? *alpha : length ? 2.0 / (double(*length) + 1.0) : kNa;
  state.bars_seen += 1;
  double result;
  if ((length && state.warmup && state.bars_seen < *length) || std::isnan(state.prev)) {
    sma_update_over(state.sma, history, length ? *length : 0);
    result = length ? sma_value(state.sma, *length) : kNa;
  } else {
    double x = at_offset(history, 0);
    double kept = state.prev * (1.0 - a);
    double added = a * x;
    result = kept + added;
  }
  state.prev = result;
  return result;
}

inline double ema_kernel_with(EmaState& state, std::span<const double> history,
                              std::optional<int64_t> length, std::optional<double> alpha) {
  return ema_kernel_over(state, history, length, alpha);
}

// The exponential average over `length`: alpha 2 / (length + 1).
inline double ema_kernel(EmaState& state, std::span<const double> history, int64_t length) {
  return ema_kernel_with(state, history, length, std::nullopt);
}

// The running moving average over `length`: alpha 1 / length.
inline double rma_kernel(EmaState& state, std::span<const double> history, int64_t length) {
  return ema_kernel_with(state, history, length, 1.0 / double(length));
}

}  // namespace vurek
