// Exponential oscillators: two exponential averages of one history, compared.
#include <cstdint>
#include <utility>

#include "lib/indicator.hpp"
#include "lib/kernels/ema.hpp"

namespace vurek::lib {

namespace {

// Two exponential averages of one history; the short one runs first.
struct TwoAverages {
  EmaState short_ema;
  EmaState long_ema;

  // Both averages with this step's value: (short, long).
  std::pair<double, double> step(const Series<double>& history, int64_t short_length,
                                 int64_t long_length) {
    double sv = ema_kernel(short_ema, history, short_length);
    double lv = ema_kernel(long_ema, history, long_length);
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
  using State = TwoAverages;
  static double step(State& s, const Series<double>& src, int64_t short_length,
                     int64_t long_length) {
    auto [sv, lv] = s.step(src, short_length, long_length);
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

// The average over the smaller of the two lengths minus the average over the larger one,
// whichever order they come in.
struct AbsolutePriceOscillator {
  static constexpr const char* name = "Incr_fn_absolute_price_oscillator_a38e89";
  using Params = lib::Params<Source<"_12044_src">, OptInt<"_12045_fast_length", 12>,
                             OptInt<"_12046_slow_length", 26>>;
  using State = TwoAverages;  // the short average is the one over the smaller length
  static double step(State& s, const Series<double>& src, int64_t fast_length,
                     int64_t slow_length) {
    // The lengths are ordered as floats; the round trip back saturates at the integer range.
    double fast = double(fast_length);
    double slow = double(slow_length);
    int64_t shorter = saturating_int64(fast <= slow ? fast : slow);
    int64_t longer = saturating_int64(slow <= fast ? fast : slow);
    auto [a, b] = s.step(src, shorter, longer);
    return a - b;
  }
};

// The difference of a short and a long exponential average of the bar volume in percent of
// the long one.
struct VolumeOscillator {
  static constexpr const char* name = "Incr_fn_volume_oscillator_3019dd";
  using Params = lib::Params<OptInt<"_12007_short_length", 5>, OptInt<"_12008_long_length", 10>>;
  using Reads = lib::Reads<Volume>;
  using State = TwoAverages;
  static double step(State& s, const RuntimeCtx<Reads>& rt, int64_t short_length,
                     int64_t long_length) {
    auto [sv, lv] = s.step(rt.volume(), short_length, long_length);
    return percent_of_long(sv, lv);
  }
};

}  // namespace

VUREK_INDICATOR(Macd);
VUREK_INDICATOR(PriceOscillator);
VUREK_INDICATOR(VolumeOscillator);
VUREK_INDICATOR(AbsolutePriceOscillator);

}  // namespace vurek::lib
