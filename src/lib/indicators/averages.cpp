// Moving averages.
#include <cmath>

#include "lib/indicator.hpp"
#include "lib/kernels/ema.hpp"
#include "lib/kernels/sma.hpp"
#include "lib/kernels/wma.hpp"

namespace vurek::lib {

namespace {

// The simple moving average.
struct Sma : SourceKernel<"Incr_fn_sma_6783f4", "_11841_src", "_11842_length", sma_kernel> {};
// The exponential average, seeded by the simple average of its first `length` values.
struct Ema : SourceKernel<"Incr_fn_ema_ced39c", "_11844_src", "_11845_length", ema_kernel> {};
// The running moving average: the exponential average with alpha 1 / length.
struct Rma : SourceKernel<"Incr_fn_rma_2dead7", "_11847_src", "_11848_length", rma_kernel> {};
// The linearly weighted average; wma and lwma are the same computation under two names.
struct Wma : SourceKernel<"Incr_fn_wma_656252", "_11850_src", "_11851_length", wma_kernel> {};
struct Lwma : SourceKernel<"Incr_fn_lwma_4d600f", "_11853_src", "_11854_length", wma_kernel> {};

// The Hull average: the weighted average over sqrt(length) of twice the weighted average over
// half the length less the one over the full length. A negative length has no square root and
// gives na.
struct Hma {
  static constexpr const char* name = "Incr_fn_hma_2a7c25";
  using Params = lib::Params<Source<"_11856_src">, OptInt<"_11857_length", 14>>;
  struct State {
    Series<double> raw;
    auto histories() { return std::tie(raw); }
  };
  static double step(State& s, const Series<double>& src, int64_t length) {
    int64_t half = saturating_int64(0.5 * double(length));
    double h = wma_value(src, half);
    double f = wma_value(src, length);
    s.raw.push((h + h) - f);
    if (length < 0) return kNa;
    int64_t root = saturating_int64(std::sqrt(double(length)));
    return wma_value(s.raw, root);
  }
};

// The volume-weighted average: the simple average of price · volume over the simple average
// of the volume.
struct Vwma {
  static constexpr const char* name = "Incr_fn_vwma_e6754d";
  using Params = lib::Params<Source<"_11859_src">, OptInt<"_11860_length", 14>>;
  using Reads = lib::Reads<Volume>;
  struct State {
    SmaState price_volume_sma;
    SmaState volume_sma;
    Series<double> price_volume;
    auto histories() { return std::tie(price_volume); }
  };
  static double step(State& s, const RuntimeCtx<Reads>& rt, const Series<double>& src,
                     int64_t length) {
    double v = rt.volume()[0];
    s.price_volume.push(src[0] * v);
    sma_update(s.price_volume_sma, s.price_volume, length);
    sma_update(s.volume_sma, rt.volume(), length);
    double a = sma_value(s.price_volume_sma, length);
    double b = sma_value(s.volume_sma, length);
    return a / b;
  }
};

// The symmetric weighted average of the newest four values, weights 1, 2, 2, 1 over 6.
struct Swma {
  static constexpr const char* name = "Incr_fn_swma_cdab59";
  using Params = lib::Params<Source<"_11839_src">>;
  static double step(const Series<double>& src) { return swma_value(src); }
};

}  // namespace

VUREK_INDICATOR(Swma);
VUREK_INDICATOR(Sma);
VUREK_INDICATOR(Ema);
VUREK_INDICATOR(Rma);
VUREK_INDICATOR(Wma);
VUREK_INDICATOR(Lwma);
VUREK_INDICATOR(Hma);
VUREK_INDICATOR(Vwma);

}  // namespace vurek::lib
