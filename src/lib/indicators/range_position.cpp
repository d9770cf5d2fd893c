// Range-position indicators: the current bar against the range of the recent bars.
#include <cmath>

#include "lib/indicator.hpp"
#include "lib/kernels/atr.hpp"
#include "lib/kernels/extremum.hpp"
#include "lib/kernels/sma.hpp"

namespace vurek::lib {

namespace {

struct HighLow {
  double highest_high;
  double lowest_low;
};

// The highest high and the lowest low of the newest `length` bars, the high first.
struct HighLowWindow {
  ExtremumOffsetState high_offset;
  ExtremumOffsetState low_offset;

  template <class Rt>
  HighLow step(const Rt& rt, int64_t length) {
    double hh = highest_kernel(high_offset, rt.high(), length);
    double ll = lowest_kernel(low_offset, rt.low(), length);
    return {hh, ll};
  }
};

// The strict rolling sum of the one-bar true ranges over `length`.
struct TrueRangeSum {
  AtrState atr_state;
  Series<double> atr1;
  SmaState atr1_sum;
  auto histories() { return std::tie(atr_state, atr1); }

  template <class Rt>
  double step(const Rt& rt, int64_t length) {
    atr1.push(atr_kernel(atr_state, rt.high(), rt.low(), rt.close(), 1));
    return rolling_sum_kernel(atr1_sum, atr1, length);
  }
};

// The summed one-bar true ranges of the window against the window's high-low range, on a
// logarithmic scale of base `length`, times 100.
struct ChoppinessIndex {
  static constexpr const char* name = "Incr_fn_choppiness_index_f03e96";
  using Params = lib::Params<OptInt<"_11934_length", 14>>;
  using Reads = lib::Reads<High, Low, Close>;
  struct State {
    TrueRangeSum true_ranges;
    HighLowWindow window;
    auto histories() { return std::tie(true_ranges); }
  };
  static double step(State& s, const RuntimeCtx<Reads>& rt, int64_t length) {
    double sum = s.true_ranges.step(rt, length);
    HighLow w = s.window.step(rt, length);
    double r = sum / (w.highest_high - w.lowest_low);
    return (100.0 * std::log10(r)) / std::log10(double(length));
  }
};

// The upward and the downward vortex lines: |high - previous low| and |low - previous high|
// summed over the window, each divided by the summed one-bar true ranges.
struct VortexIndicator {
  static constexpr const char* name = "Incr_fn_vortex_indicator_1ec133";
  using Params = lib::Params<OptInt<"_12013_length", 14>>;
  using Reads = lib::Reads<High, Low, Close>;
  struct State {
    SmaState vm_plus_sum;
    SmaState vm_minus_sum;
    Series<double> vm_plus;
    Series<double> vm_minus;
    TrueRangeSum true_ranges;
    auto histories() { return std::tie(vm_plus, vm_minus, true_ranges); }
  };
  struct Result {
    double plus;
    double minus;
  };
  static Result step(State& s, const RuntimeCtx<Reads>& rt, int64_t length) {
    s.vm_plus.push(std::fabs(rt.high()[0] - rt.low()[1]));
    double plus_sum = rolling_sum_kernel(s.vm_plus_sum, s.vm_plus, length);
    s.vm_minus.push(std::fabs(rt.low()[0] - rt.high()[1]));
    double minus_sum = rolling_sum_kernel(s.vm_minus_sum, s.vm_minus, length);
    double tr_sum = s.true_ranges.step(rt, length);
    return {plus_sum / tr_sum, minus_sum / tr_sum};
  }
};

// Williams %R: the source's position below the window's highest high, as a percentage of the
// window's high-low range (0 at the highest high, -100 at the lowest low).
struct WilliamsPctR {
  static constexpr const char* name = "Incr_fn_williams_pct_r_b5abdc";
  using Params = lib::Params<Source<"_12020_src">, OptInt<"_12021_length", 14>>;
  using Reads = lib::Reads<High, Low>;
  using State = HighLowWindow;
  static double step(State& s, const RuntimeCtx<Reads>& rt, const Series<double>& src,
                     int64_t length) {
    HighLow w = s.step(rt, length);
    return (100.0 * (src[0] - w.highest_high)) / (w.highest_high - w.lowest_low);
  }
};

}  // namespace

VUREK_INDICATOR(ChoppinessIndex);
VUREK_INDICATOR(VortexIndicator);
VUREK_INDICATOR(WilliamsPctR);

}  // namespace vurek::lib
