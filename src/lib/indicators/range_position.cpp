// Range-position indicators: the current bar against the range of the recent bars.
#include <cmath>

#include "lib/indicator.hpp"
#include "lib/kernels/atr.hpp"
#include "lib/kernels/extremum.hpp"
#include "lib/kernels/sma.hpp"

namespace vurek::lib {

namespace {

// The value of `h` at an offset given by an extremum kernel (0 or negative); na during the
// warm-up.
inline double value_at(const Series<double>& h, std::optional<int64_t> offset) {
  if (!offset) return kNa;
  return h[uint64_t(-*offset)];
}

// The summed one-bar true ranges of the window against the window's high-low range, on a
// logarithmic scale of base `length`, times 100.
struct ChoppinessIndex {
  static constexpr const char* name = "Incr_fn_choppiness_index_f03e96";
  using Params = lib::Params<OptInt<"_11934_length", 14>>;
  using Reads = lib::Reads<High, Low, Close>;
  struct State {
    SmaState atr1_sum;
    AtrState atr_state;
    ExtremumOffsetState high_offset;
    ExtremumOffsetState low_offset;
    Series<double> atr1;
    auto histories() { return std::tie(atr_state, atr1); }
  };
  static double step(State& s, RuntimeCtx<Reads>& rt, int64_t length) {
    rt.advance_bar();
    s.atr1.push(atr_kernel(s.atr_state, rt.high(), rt.low(), rt.close(), 1));
    double sum = rolling_sum_kernel(s.atr1_sum, s.atr1, length);
    double hh = value_at(rt.high(), highestbars_kernel(s.high_offset, rt.high(), true, length));
    double ll = value_at(rt.low(), lowestbars_kernel(s.low_offset, rt.low(), true, length));
    double r = sum / (hh - ll);
    return (100.0 * std::log10(r)) / std::log10(double(length));
  }
};
VUREK_INDICATOR(ChoppinessIndex);

// The upward and the downward vortex lines: |high - previous low| and |low - previous high|
// summed over the window, each divided by the summed one-bar true ranges.
struct VortexIndicator {
  static constexpr const char* name = "Incr_fn_vortex_indicator_1ec133";
  using Params = lib::Params<OptInt<"_12013_length", 14>>;
  using Reads = lib::Reads<High, Low, Close>;
  struct State {
    SmaState vm_plus_sum;
    SmaState vm_minus_sum;
    SmaState atr1_sum;
    AtrState atr_state;
    Series<double> vm_plus;
    Series<double> vm_minus;
    Series<double> atr1;
    auto histories() { return std::tie(atr_state, vm_plus, vm_minus, atr1); }
  };
  static std::tuple<double, double> step(State& s, RuntimeCtx<Reads>& rt, int64_t length) {
    rt.advance_bar();
    s.vm_plus.push(std::fabs(rt.high()[0] - rt.low()[1]));
    double plus_sum = rolling_sum_kernel(s.vm_plus_sum, s.vm_plus, length);
    s.vm_minus.push(std::fabs(rt.low()[0] - rt.high()[1]));
    double minus_sum = rolling_sum_kernel(s.vm_minus_sum, s.vm_minus, length);
    s.atr1.push(atr_kernel(s.atr_state, rt.high(), rt.low(), rt.close(), 1));
    double tr_sum = rolling_sum_kernel(s.atr1_sum, s.atr1, length);
    return {plus_sum / tr_sum, minus_sum / tr_sum};
  }
};
VUREK_INDICATOR(VortexIndicator);

// Williams %R: the source's position below the window's highest high, as a percentage of the
// window's high-low range (0 at the highest high, -100 at the lowest low).
struct WilliamsPctR {
  static constexpr const char* name = "Incr_fn_williams_pct_r_b5abdc";
  using Params = lib::Params<Source<"_12020_src">, OptInt<"_12021_length", 14>>;
  using Reads = lib::Reads<High, Low>;
  struct State {
    ExtremumOffsetState high_offset;
    ExtremumOffsetState low_offset;
    Series<double> src;
    auto histories() { return std::tie(src); }
  };
  static double step(State& s, RuntimeCtx<Reads>& rt, double x, int64_t length) {
    s.src.push(x);
    rt.advance_bar();
    double hh = value_at(rt.high(), highestbars_kernel(s.high_offset, rt.high(), true, length));
    double ll = value_at(rt.low(), lowestbars_kernel(s.low_offset, rt.low(), true, length));
    return (100.0 * (x - hh)) / (hh - ll);
  }
};
VUREK_INDICATOR(WilliamsPctR);

}  // namespace

}  // namespace vurek::lib
