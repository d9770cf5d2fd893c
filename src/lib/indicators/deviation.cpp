// Deviation around the rolling mean: mean absolute deviation, standard deviation and the
// commodity channel index.
#include "lib/kernels/deviation.hpp"
#include "lib/indicator.hpp"

namespace vurek::lib {

namespace {

// The mean absolute deviation of the source over `length` steps.
struct Dev {
  static constexpr const char* name = "Incr_fn_dev_6fb05e";
  using Params = lib::Params<Source<"_11862_src">, OptInt<"_11863_length", 14>>;
  using Reads = lib::Reads<>;
  struct State {
    SmaState dev_sma;
    Series<double> src;
    auto histories() { return std::tie(src); }
  };
  static double step(State& s, RuntimeCtx<Reads>& rt, double x, int64_t length) {
    s.src.push(x);
    rt.advance_bar();
    return dev_kernel(s.dev_sma, s.src, length).first;
  }
};
VUREK_INDICATOR(Dev);

// The commodity channel index: the distance of the source from its mean in units of 0.015
// mean absolute deviations.
struct Cci {
  static constexpr const char* name = "Incr_fn_cci_16ad30";
  using Params = lib::Params<Source<"_11872_src">, OptInt<"_11873_length", 14>>;
  using Reads = lib::Reads<>;
  struct State {
    SmaState mean_sma;
    SmaState dev_sma;
    Series<double> src;
    auto histories() { return std::tie(src); }
  };
  static double step(State& s, RuntimeCtx<Reads>& rt, double x, int64_t n) {
    s.src.push(x);
    rt.advance_bar();
    sma_update(s.mean_sma, s.src, n);
    double deviation = dev_kernel(s.dev_sma, s.src, n).first;
    double mean = sma_value(s.mean_sma, n);
    return (x - mean) / (0.015 * deviation);
  }
};
VUREK_INDICATOR(Cci);

// The standard deviation of the source over `length` steps, biased or not; na on every step
// without a length.
struct Stdev {
  static constexpr const char* name = "Incr_fn_stdev_829075";
  using Params = lib::Params<Source<"_11875_src">, OptIntOrAbsent<"_11876_length">,
                             OptBool<"_11877_biased", true>>;
  using Reads = lib::Reads<>;
  struct State {
    SmaState stdev_sma;
    Series<double> src;
    auto histories() { return std::tie(src); }
  };
  static double step(State& s, RuntimeCtx<Reads>& rt, double x, std::optional<int64_t> length,
                     bool biased) {
    s.src.push(x);
    rt.advance_bar();
    return stdev_kernel(s.stdev_sma, s.src, length, to_flag(biased));
  }
};
VUREK_INDICATOR(Stdev);

}  // namespace

}  // namespace vurek::lib
