// Exponential oscillators: two exponential averages of one history, compared.
#include <cstdint>
#include <utility>

#include "lib/indicator.hpp"
#include "lib/kernels/ema.hpp"

namespace vurek::lib {

namespace {

// Two exponential averages of one source; the short one runs first.
struct TwoAverages {
  EmaState short_ema;
  EmaState long_ema;
  Series<double> src;
  auto histories() { return std::tie(src); }

  // Appends the source value, brings the runtime up to date and returns (short, long).
  template <class Rt>
  std::pair<double, double> step(Rt& rt, double x, int64_t short_length, int64_t long_length) {
    src.push(x);
    rt.advance_bar();
    double sv = ema_kernel(short_ema, src, short_length);
    double lv = ema_kernel(long_ema, src, long_length);
    return {sv, lv};
  }
};

// The difference of the short and the long average in percent of the long one: the quotient
// first, then the product; a long average of 0 is left to IEEE division.
double percent_of_long(double short_value, double long_value) {
  return 100.0 * ((short_value - long_value) / long_value);
}

// macd and the price oscillator: the same averages of the source, combined by `Output`, which
// also names the class and its keywords. The lengths keep the roles the caller gives them.
template <class Output>
struct ShortLongOscillator {
  static constexpr const char* name = Output::name;
  using Params = lib::Params<Source<Output::src>, OptInt<Output::short_length, 12>,
                             OptInt<Output::long_length, 26>>;
  using Reads = lib::Reads<>;
  using State = TwoAverages;
  static double step(State& s, RuntimeCtx<Reads>& rt, double x, int64_t short_length,
                     int64_t long_length) {
    auto [sv, lv] = s.step(rt, x, short_length, long_length);
    return Output::combine(sv, lv);
  }
};

// The short minus the long average.
struct MacdLine {
  static constexpr const char* name = "Incr_fn_macd_c17e55";
  static constexpr py::Text src = "_11961_src";
  static constexpr py::Text short_length = "_11962_short_length";
  static constexpr py::Text long_length = "_11963_long_length";
  static double combine(double sv, double lv) { return sv - lv; }
};
// Their difference in percent of the long average.
struct PercentLine {
  static constexpr const char* name = "Incr_fn_price_oscillator_2a59ee";
  static constexpr py::Text src = "_11966_src";
  static constexpr py::Text short_length = "_11967_short_length";
  static constexpr py::Text long_length = "_11968_long_length";
  static double combine(double sv, double lv) { return percent_of_long(sv, lv); }
};

using Macd = ShortLongOscillator<MacdLine>;
using PriceOscillator = ShortLongOscillator<PercentLine>;
VUREK_INDICATOR(Macd);
VUREK_INDICATOR(PriceOscillator);

// The average over the smaller of the two lengths minus the average over the larger one,
// whichever order they come in.
struct AbsolutePriceOscillator {
  static constexpr const char* name = "Incr_fn_absolute_price_oscillator_a38e89";
  using Params = lib::Params<Source<"_12044_src">, OptInt<"_12045_fast_length", 12>,
                             OptInt<"_12046_slow_length", 26>>;
  using Reads = lib::Reads<>;
  using State = TwoAverages;  // the short average is the one over the smaller length
  static double step(State& s, RuntimeCtx<Reads>& rt, double x, int64_t fast_length,
                     int64_t slow_length) {
    // The lengths are ordered as floats; the round trip back saturates at the integer range.
    double fast = double(fast_length);
    double slow = double(slow_length);
    int64_t shorter = saturating_int64(fast <= slow ? fast : slow);
    int64_t longer = saturating_int64(slow <= fast ? fast : slow);
    auto [a, b] = s.step(rt, x, shorter, longer);
    return a - b;
  }
};
VUREK_INDICATOR(AbsolutePriceOscillator);

// The difference of a short and a long exponential average of the bar volume in percent of
// the long one.
struct VolumeOscillator {
  static constexpr const char* name = "Incr_fn_volume_oscillator_3019dd";
  using Params = lib::Params<OptInt<"_12007_short_length", 5>, OptInt<"_12008_long_length", 10>>;
  using Reads = lib::Reads<Volume>;
  struct State {
    EmaState short_ema;
    EmaState long_ema;
    auto histories() { return std::tie(); }
  };
  static double step(State& s, RuntimeCtx<Reads>& rt, int64_t short_length, int64_t long_length) {
    rt.advance_bar();
    double sv = ema_kernel(s.short_ema, rt.volume(), short_length);
    double lv = ema_kernel(s.long_ema, rt.volume(), long_length);
    return percent_of_long(sv, lv);
  }
};
VUREK_INDICATOR(VolumeOscillator);

}  // namespace

}  // namespace vurek::lib
