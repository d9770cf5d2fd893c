// Simple bar indicators: values computed from a few prices of the bar, or from a source and its
// own past.
#include "lib/indicator.hpp"
#include "lib/kernels/sma.hpp"

namespace vurek::lib {

namespace {

// The bar's close-minus-open as a fraction of its high-minus-low range.
struct BalanceOfPower {
  static constexpr const char* name = "Incr_fn_balance_of_power_84732d";
  using Params = lib::Params<>;
  using Reads = lib::Reads<Open, High, Low, Close>;
  static double step(const RuntimeCtx<Reads>& rt) {
    return (rt.close()[0] - rt.open()[0]) / (rt.high()[0] - rt.low()[0]);
  }
};

// Over the last `length` steps, the steps whose bar closed at or above its open divided by the
// others (the count of up steps when there is no other). A na close or open is a down step.
struct AdvanceDeclineRatio {
  static constexpr const char* name = "Incr_fn_advance_decline_ratio_2dcab4";
  using Params = lib::Params<OptInt<"_12026_length", 9>>;
  using Reads = lib::Reads<Open, Close>;
  struct State {
    SmaState advances_sum;
    SmaState declines_sum;
    Series<double> advances;
    Series<double> declines;
    auto histories() { return std::tie(advances, declines); }
  };
  static double step(State& s, const RuntimeCtx<Reads>& rt, int64_t length) {
    bool up = rt.close()[0] - rt.open()[0] >= 0;
    s.advances.push(up ? 1.0 : 0.0);
    double u = rolling_sum_kernel(s.advances_sum, s.advances, length);
    s.declines.push(up ? 0.0 : 1.0);
    double d = rolling_sum_kernel(s.declines_sum, s.declines, length);
    if (d == 0) return u;
    return u / d;
  }
};

// The source minus its value `length` steps back.
struct Momentum {
  static constexpr const char* name = "Incr_fn_momentum_e06708";
  using Params = lib::Params<Source<"_12067_src">, OptInt<"_12068_length", 10>>;
  static double step(const Series<double>& src, int64_t length) {
    return src[0] - src[uint64_t(length)];
  }
};

}  // namespace

VUREK_INDICATOR(BalanceOfPower);
VUREK_INDICATOR(AdvanceDeclineRatio);
VUREK_INDICATOR(Momentum);

}  // namespace vurek::lib
