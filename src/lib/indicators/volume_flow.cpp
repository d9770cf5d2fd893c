// Volume-flow indicators: price movement weighed by traded volume, over rolling sums.
#include <cmath>

#include "lib/indicator.hpp"
#include "lib/kernels/sma.hpp"

namespace vurek::lib {

namespace {

// The rolling sum of each bar's money-flow volume over the rolling sum of the volume.
struct ChaikinMoneyFlow {
  static constexpr const char* name = "Incr_fn_chaikin_money_flow_4d9fa7";
  using Params = lib::Params<OptInt<"_11918_length", 20>>;
  using Reads = lib::Reads<High, Low, Close, Volume>;
  struct State {
    SmaState money_flow_volume_sum;
    SmaState volume_sum;
    Series<double> money_flow_volume;
    auto histories() { return std::tie(money_flow_volume); }
  };
  static double step(State& s, const RuntimeCtx<Reads>& rt, int64_t length) {
    double c = rt.close()[0], h = rt.high()[0], l = rt.low()[0], v = rt.volume()[0];
    // A bar without range contributes 0, even when its close or volume is na.
    double mfv = h == l ? 0.0 : ((((c + c) - l) - h) / (h - l)) * v;
    s.money_flow_volume.push(mfv);
    double num = rolling_sum_kernel(s.money_flow_volume_sum, s.money_flow_volume, length);
    double den = rolling_sum_kernel(s.volume_sum, rt.volume(), length);
    return num / den;
  }
};

// Rising against falling money flow of the source, as an index from 0 to 100.
struct MoneyFlowIndex {
  static constexpr const char* name = "Incr_fn_money_flow_index_87f999";
  using Params = lib::Params<Source<"_12098_src">, OptInt<"_12099_length", 14>>;
  using Reads = lib::Reads<Volume>;
  struct State {
    SmaState up_flow_sum;
    SmaState down_flow_sum;
    Series<double> up_flow;
    Series<double> down_flow;
    auto histories() { return std::tie(up_flow, down_flow); }
  };
  static double step(State& s, const RuntimeCtx<Reads>& rt, const Series<double>& src,
                     int64_t length) {
    double src0 = src[0];
    double ch = src0 - src[1];
    double v = rt.volume()[0];
    // Without a change (the first step, or a na on either side) the flow enters both sums.
    bool no_change = std::isnan(ch);
    double up = v * (no_change ? src0 : (ch <= 0.0 ? 0.0 : src0));
    s.up_flow.push(up);
    double u = rolling_sum_kernel(s.up_flow_sum, s.up_flow, length);
    double down = v * (no_change ? src0 : (ch >= 0.0 ? 0.0 : src0));
    s.down_flow.push(down);
    double d = rolling_sum_kernel(s.down_flow_sum, s.down_flow, length);
    double t = 1.0 + u / d;
    return 100.0 - (100.0 / t);
  }
};

// The rolling mean of the midpoint's move times the range per unit of volume, scaled.
struct EaseOfMovement {
  static constexpr const char* name = "Incr_fn_ease_of_movement_711e45";
  using Params = lib::Params<OptInt<"_12101_length", 14>, OptInt<"_12102_divisor", 10000>>;
  using Reads = lib::Reads<High, Low, Volume, Hl2>;
  struct State {
    SmaState raw_ease_sma;
    Series<double> raw_ease;
    auto histories() { return std::tie(raw_ease); }
  };
  static double step(State& s, const RuntimeCtx<Reads>& rt, int64_t length, int64_t divisor) {
    double d = double(divisor);
    const Series<double>& m = rt.hl2();
    double x = ((d * (m[0] - m[1])) * (rt.high()[0] - rt.low()[0])) / rt.volume()[0];
    s.raw_ease.push(x);
    return sma_kernel(s.raw_ease_sma, s.raw_ease, length);
  }
};

}  // namespace

VUREK_INDICATOR(ChaikinMoneyFlow);
VUREK_INDICATOR(MoneyFlowIndex);
VUREK_INDICATOR(EaseOfMovement);

}  // namespace vurek::lib
