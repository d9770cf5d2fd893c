// One line of a chain of kernels: a kernel state with the history of its output, so that the
// next kernel of the chain can read that line (an ema of an ema, a signal line of a macd).
//
//   Stage<EmaState> ema1, ema2;
//   auto histories() { return std::tie(src, ema1, ema2); }
//   double e1 = ema1.step(ema_kernel, src, length);
//   double e2 = ema2.step(ema_kernel, ema1.out, length);
//
// Each stage owns its state; a kernel used twice is two stages.
#pragma once
#include <tuple>
#include <utility>

#include "runtime/series.hpp"

namespace vurek {

template <class KernelState>
struct Stage {
  KernelState state{};
  Series<double> out;

  // Runs `kernel(state, args...)` and appends its value to the output line.
  template <class Kernel, class... A>
  double step(Kernel&& kernel, A&&... args) {
    double v = kernel(state, std::forward<A>(args)...);
    out.push(v);
    return v;
  }
  // The output line, after the histories the kernel state keeps itself (AtrState).
  auto histories() {
    if constexpr (requires { state.histories(); }) {
      return std::tuple_cat(state.histories(), std::tie(out));
    } else {
      return std::tie(out);
    }
  }
};

}  // namespace vurek
