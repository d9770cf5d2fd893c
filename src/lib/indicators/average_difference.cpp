// Average-difference oscillators: a price against a rolling mean, or one mean against another.
#include <cstdint>

#include "lib/indicator.hpp"
#include "lib/kernels/sma.hpp"

namespace vurek::lib {

namespace {

// The change since the previous step of the fast-length mean minus the slow-length mean.
struct AwesomeOscillator {
  static constexpr const char* name = "Incr_fn_awesome_oscillator_61d727";
  using Params = lib::Params<Source<"_11885_src">, OptInt<"_11886_slow_length", 5>,
                             OptInt<"_11887_fast_length", 34>>;
  struct State {
    SmaState fast_sma;
    SmaState slow_sma;
    Series<double> ao;
    auto histories() { return std::tie(ao); }
  };
  static double step(State& s, const Series<double>& src, int64_t slow, int64_t fast) {
    double fast_mean = sma_kernel(s.fast_sma, src, fast);
    double slow_mean = sma_kernel(s.slow_sma, src, slow);
    s.ao.push(fast_mean - slow_mean);
    return s.ao[0] - s.ao[1];
  }
};

// The shift of the detrended price oscillator: the whole part of length / 2, plus 1, and 0
// for every negative length. The double is clamped before it becomes unsigned, since
// converting a negative double to an unsigned integer is undefined; every value of
// length * 0.5 + 1.0 for a 64-bit length fits.
inline uint64_t detrend_shift(int64_t length) {
  double b = double(length) * 0.5 + 1.0;
  return b < 0.0 ? 0 : uint64_t(b);
}

// The close against a rolling mean of the close, one of them shifted back by the shift.
struct DetrendedPriceOscillator {
  static constexpr const char* name = "Incr_fn_detrended_price_oscillator_063ba6";
  using Params = lib::Params<OptInt<"_12032_length", 21>, OptBool<"_12033_centered", false>>;
  using Reads = lib::Reads<Close>;
  struct State {
    SmaState close_sma;
    Series<double> ma;
    auto histories() { return std::tie(ma); }
  };
  static double step(State& s, const RuntimeCtx<Reads>& rt, int64_t length, bool centered) {
    const Series<double>& close = rt.close();
    double m = sma_kernel(s.close_sma, close, length);
    s.ma.push(m);
    uint64_t b = detrend_shift(length);
    if (centered) return close[b] - m;
    return close[0] - s.ma[b];
  }
};

}  // namespace

VUREK_INDICATOR(AwesomeOscillator);
VUREK_INDICATOR(DetrendedPriceOscillator);

}  // namespace vurek::lib
