// The ultimate oscillator: a weighted blend of buying pressure over true range, taken over a
// fast, a medium and a slow window.
#include <cmath>

#include "lib/indicator.hpp"
#include "lib/kernels/sma.hpp"

namespace vurek::lib {

namespace {

// One windowed ratio: its own copies of the buying pressure and the true range, each with
// its strict rolling sum.
struct UltimateAverageState {
  SmaState bp_sum;
  SmaState tr_sum;
  Series<double> bp;
  Series<double> tr;
  auto histories() { return std::tie(bp, tr); }
};

double ultimate_oscillator_average(UltimateAverageState& a, double bp, double tr, int64_t length) {
  a.bp.push(bp);
  double num = rolling_sum_kernel(a.bp_sum, a.bp, length);
  a.tr.push(tr);
  double den = rolling_sum_kernel(a.tr_sum, a.tr, length);
  return num / den;
}

struct UltimateOscillator {
  static constexpr const char* name = "Incr_fn_ultimate_oscillator_abbcb4";
  using Params = lib::Params<OptInt<"_11995_fast_length", 7>, OptInt<"_11996_medium_length", 14>,
                             OptInt<"_11997_slow_length", 28>>;
  using Reads = lib::Reads<High, Low, Close>;
  struct State {
    UltimateAverageState fast_average;
    UltimateAverageState medium_average;
    UltimateAverageState slow_average;
    Series<double> buying_pressure;
    auto histories() {
      return std::tie(fast_average, medium_average, slow_average, buying_pressure);
    }
  };
  static double step(State& s, const RuntimeCtx<Reads>& rt, int64_t fast, int64_t medium,
                     int64_t slow) {
    double p = rt.close()[1];
    double top = max_or_na(rt.high()[0], p);
    double bottom = min_or_na(rt.low()[0], p);
    s.buying_pressure.push(rt.close()[0] - bottom);
    double tr = top - bottom;
    double bp = s.buying_pressure[0];
    double a_fast = ultimate_oscillator_average(s.fast_average, bp, tr, fast);
    double a_medium = ultimate_oscillator_average(s.medium_average, bp, tr, medium);
    double a_slow = ultimate_oscillator_average(s.slow_average, bp, tr, slow);
    double t = 4.0 * a_fast + 2.0 * a_medium;
    t = t + a_slow;
    t = 100.0 * t;
    return t / 7.0;
  }
};

}  // namespace

VUREK_INDICATOR(UltimateOscillator);

}  // namespace vurek::lib
