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
  struct State {
    auto histories() { return std::tie(); }
  };
  static double step(State&, RuntimeCtx<Reads>& rt) {
    rt.advance_bar();
    return (rt.close()[0] - rt.open()[0]) / (rt.high()[0] - rt.low()[0]);
  }
};
VUREK_INDICATOR(BalanceOfPower);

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
  static double step(State& s, RuntimeCtx<Reads>& rt, int64_t length) {
    rt.advance_bar();
    bool up = rt.close()[0] - rt.open()[0] >= 0;
    s.advances.push(up ? 1.0 : 0.0);
    double u = rolling_sum_kernel(s.advances_sum, s.advances, length);
    s.declines.push(up ? 0.0 : 1.0);
    double d = rolling_sum_kernel(s.declines_sum, s.declines, length);
    if (d == 0) return u;
    return u / d;
  }
};
VUREK_INDICATOR(AdvanceDeclineRatio);

// The source minus its value `length` steps back.
struct Momentum {
  static constexpr const char* name = "Incr_fn_momentum_e06708";
  using Params = lib::Params<Source<"_12067_src">, OptInt<"_12068_length", 10>>;
  using Reads = lib::Reads<>;
  struct State {
    Series<double> src;
    auto histories() { return std::tie(src); }
  };
  static double step(State& s, RuntimeCtx<Reads>& rt, double x, int64_t length) {
    s.src.push(x);
    rt.advance_bar();
    return s.src[0] - s.src[uint64_t(length)];
  }
};
VUREK_INDICATOR(Momentum);

}  // namespace

}  // namespace vurek::lib
