// Exponential oscillators: two exponential averages of one history, compared.
#include <cstdint>

#include "lib/indicator.hpp"
#include "lib/kernels/ema.hpp"

namespace vurek::lib {

namespace {

// A float truncated toward zero to a signed 64-bit integer, saturating at the range's bounds
// (a plain conversion of a float at or beyond 2^63 would be undefined).
int64_t saturating_int64(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 9223372036854775808.0) return INT64_MAX;
  if (v <= -9223372036854775808.0) return INT64_MIN;
  return int64_t(v);
}

// The short minus the long exponential average of the source; the lengths keep the roles the
// caller gives them.
struct Macd {
  static constexpr const char* name = "Incr_fn_macd_c17e55";
  using Params = lib::Params<Source<"_11961_src">, OptInt<"_11962_short_length", 12>,
                             OptInt<"_11963_long_length", 26>>;
  using Reads = lib::Reads<>;
  struct State {
    EmaState short_ema;
    EmaState long_ema;
    Series<double> src;
    auto histories() { return std::tie(src); }
  };
  static double step(State& s, RuntimeCtx<Reads>& rt, double x, int64_t short_length,
                     int64_t long_length) {
    s.src.push(x);
    rt.advance_bar();
    double sv = ema_kernel(s.short_ema, s.src, short_length);
    double lv = ema_kernel(s.long_ema, s.src, long_length);
    return sv - lv;
  }
};
VUREK_INDICATOR(Macd);

// The difference of the short and the long exponential average in percent of the long one.
struct PriceOscillator {
  static constexpr const char* name = "Incr_fn_price_oscillator_2a59ee";
  using Params = lib::Params<Source<"_11966_src">, OptInt<"_11967_short_length", 12>,
                             OptInt<"_11968_long_length", 26>>;
  using Reads = lib::Reads<>;
  struct State {
    EmaState short_ema;
    EmaState long_ema;
    Series<double> src;
    auto histories() { return std::tie(src); }
  };
  static double step(State& s, RuntimeCtx<Reads>& rt, double x, int64_t short_length,
                     int64_t long_length) {
    s.src.push(x);
    rt.advance_bar();
    double sv = ema_kernel(s.short_ema, s.src, short_length);
    double lv = ema_kernel(s.long_ema, s.src, long_length);
    return 100.0 * ((sv - lv) / lv);
  }
};
VUREK_INDICATOR(PriceOscillator);

// The average over the smaller of the two lengths minus the average over the larger one,
// whichever order they come in.
struct AbsolutePriceOscillator {
  static constexpr const char* name = "Incr_fn_absolute_price_oscillator_a38e89";
  using Params = lib::Params<Source<"_12044_src">, OptInt<"_12045_fast_length", 12>,
                             OptInt<"_12046_slow_length", 26>>;
  using Reads = lib::Reads<>;
  struct State {
    EmaState shorter_ema;
    EmaState longer_ema;
    Series<double> src;
    auto histories() { return std::tie(src); }
  };
  static double step(State& s, RuntimeCtx<Reads>& rt, double x, int64_t fast_length,
                     int64_t slow_length) {
    s.src.push(x);
    rt.advance_bar();
    // The lengths are ordered as floats; the round trip back saturates at the integer range.
    double fast = double(fast_length);
    double slow = double(slow_length);
    int64_t shorter = saturating_int64(fast <= slow ? fast : slow);
    int64_t longer = saturating_int64(slow <= fast ? fast : slow);
    double a = ema_kernel(s.shorter_ema, s.src, shorter);
    double b = ema_kernel(s.longer_ema, s.src, longer);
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
    return 100.0 * ((sv - lv) / lv);
  }
};
VUREK_INDICATOR(VolumeOscillator);

}  // namespace

}  // namespace vurek::lib
