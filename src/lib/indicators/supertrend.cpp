// Supertrend: two bands a multiple of the average true range away from the source, each moving
// only towards the price until the close crosses it, and the direction of the band followed.
#include <cstdint>
#include <optional>
#include <tuple>

#include "lib/indicator.hpp"
#include "lib/kernels/atr.hpp"

namespace vurek::lib {

namespace {

struct Supertrend {
  static constexpr const char* name = "Incr_fn_supertrend_073dae";
  using Params = lib::Params<Source<"_11881_src">, Number<"_11882_factor">,
                             OptIntOrAbsent<"_11883_atr_period">>;
  using Reads = lib::Reads<High, Low, Close>;
  struct State {
    AtrState atr_state;
    Series<double> upper_band;
    Series<double> lower_band;
    Series<double> supertrend;
    Series<double> atr;
    auto histories() { return std::tie(atr_state, upper_band, lower_band, supertrend, atr); }
  };
  // The direction −1 follows the lower band, 1 the upper band; it is never na.
  struct Result {
    double value;
    std::optional<int64_t> direction;
  };
  static Result step(State& s, const RuntimeCtx<Reads>& rt, const Series<double>& src,
                     double factor, std::optional<int64_t> atr_period) {
    const double x = src[0];
    double a = atr_kernel(s.atr_state, rt.high(), rt.low(), rt.close(), atr_period);
    s.atr.push(a);
    double up = (factor * a) + x;
    double lo = x - (factor * a);
    double prev_up = nz(s.upper_band[0]);
    double prev_lo = nz(s.lower_band[0]);
    double close = rt.close()[0];
    double prev_close = rt.close()[1];
    double lo_band = (lo > prev_lo || prev_close < prev_lo) ? lo : prev_lo;
    double up_band = (up < prev_up || prev_close > prev_up) ? up : prev_up;
    s.lower_band.push(lo_band);
    s.upper_band.push(up_band);
    double prev_value = s.supertrend[0];
    int64_t direction;
    if (std::isnan(s.atr[1])) {
      direction = 1;
    } else if (prev_value == prev_up) {
      direction = close > up_band ? -1 : 1;
    } else {
      direction = close < lo_band ? 1 : -1;
    }
    double value = direction == -1 ? lo_band : up_band;
    s.supertrend.push(value);
    return {value, direction};
  }
};

}  // namespace

VUREK_INDICATOR(Supertrend);

}  // namespace vurek::lib
