// Momentum composites: momentum and buying or selling pressure from the bars (and, for the
// true strength index, from a source).
#include <cmath>

#include "lib/indicator.hpp"
#include "lib/kernels/ema.hpp"
#include "lib/kernels/sma.hpp"
#include "lib/kernels/stage.hpp"
#include "lib/kernels/wma.hpp"

namespace vurek::lib {

namespace {

// The double-smoothed change of the source over its double-smoothed absolute change, in percent.
struct TrueStrengthIndex {
  static constexpr const char* name = "Incr_fn_true_strength_index_56fb98";
  using Params = lib::Params<Source<"_12073_src">, OptInt<"_12074_long_length", 25>,
                             OptInt<"_12075_short_length", 13>>;
  struct State {
    Series<double> change;
    Series<double> abs_change;
    Stage<EmaState> change_long;      // the long average of change and its line
    EmaState change_short_ema;        // the short average of change_long
    Stage<EmaState> abs_change_long;  // the long average of abs_change and its line
    EmaState abs_change_short_ema;    // the short average of abs_change_long
    auto histories() { return std::tie(change, abs_change, change_long, abs_change_long); }
  };
  static double step(State& s, const Series<double>& src, int64_t long_length,
                     int64_t short_length) {
    double change = src[0] - src[1];
    s.change.push(change);
    s.change_long.step(ema_kernel, s.change, long_length);
    double num = ema_kernel(s.change_short_ema, s.change_long.out, short_length);
    s.abs_change.push(std::fabs(change));
    s.abs_change_long.step(ema_kernel, s.abs_change, long_length);
    double den = ema_kernel(s.abs_change_short_ema, s.abs_change_long.out, short_length);
    return 100.0 * (num / den);
  }
};

// An exponential average of the change of the close times the bar volume.
struct ElderForceIndex {
  static constexpr const char* name = "Incr_fn_elder_force_index_c4d359";
  using Params = lib::Params<OptInt<"_12104_length", 13>>;
  using Reads = lib::Reads<Close, Volume>;
  struct State {
    Series<double> force;
    EmaState force_ema;
    auto histories() { return std::tie(force); }
  };
  static double step(State& s, const RuntimeCtx<Reads>& rt, int64_t length) {
    s.force.push((rt.close()[0] - rt.close()[1]) * rt.volume()[0]);
    return ema_kernel(s.force_ema, s.force, length);
  }
};

// The bar's high and low measured against an exponential average of the close: (high − e) −
// (low − e).
struct BullBearPower {
  static constexpr const char* name = "Incr_fn_bull_bear_power_388bc3";
  using Params = lib::Params<OptInt<"_12038_length", 13>>;
  using Reads = lib::Reads<High, Low, Close>;
  struct State {
    Series<double> bull;
    Series<double> bear;
    Series<double> power;
    EmaState close_ema;
    auto histories() { return std::tie(bull, bear, power); }
  };
  static double step(State& s, const RuntimeCtx<Reads>& rt, int64_t length) {
    double e = ema_kernel(s.close_ema, rt.close(), length);
    double bull = rt.high()[0] - e;
    s.bull.push(bull);
    double bear = rt.low()[0] - e;
    s.bear.push(bear);
    double power = bull - bear;
    s.power.push(power);
    return power;
  }
};

// A rolling sum of the smoothed close-minus-open over a rolling sum of the smoothed
// high-minus-low.
struct RelativeVigorIndex {
  static constexpr const char* name = "Incr_fn_relative_vigor_index_9227cd";
  using Params = lib::Params<OptInt<"_11973_length", 14>>;
  using Reads = lib::Reads<Open, High, Low, Close>;
  struct State {
    Series<double> close_open;
    Series<double> close_open_swma;
    Series<double> high_low;
    Series<double> high_low_swma;
    SmaState close_open_sum;
    SmaState high_low_sum;
    auto histories() { return std::tie(close_open, close_open_swma, high_low, high_low_swma); }
  };
  static double step(State& s, const RuntimeCtx<Reads>& rt, int64_t length) {
    s.close_open.push(rt.close()[0] - rt.open()[0]);
    s.close_open_swma.push(swma_value(s.close_open));
    double num = rolling_sum_kernel(s.close_open_sum, s.close_open_swma, length);
    s.high_low.push(rt.high()[0] - rt.low()[0]);
    s.high_low_swma.push(swma_value(s.high_low));
    double den = rolling_sum_kernel(s.high_low_sum, s.high_low_swma, length);
    return num / den;
  }
};

}  // namespace

VUREK_INDICATOR(TrueStrengthIndex);
VUREK_INDICATOR(ElderForceIndex);
VUREK_INDICATOR(BullBearPower);
VUREK_INDICATOR(RelativeVigorIndex);

}  // namespace vurek::lib
