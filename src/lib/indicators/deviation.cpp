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
  struct State {
    SmaState dev_sma;
  };
  static double step(State& s, const Series<double>& src, int64_t length) {
    return dev_kernel(s.dev_sma, src, length).first;
  }
};

// The commodity channel index: the distance of the source from its mean in units of 0.015
// mean absolute deviations.
struct Cci {
  static constexpr const char* name = "Incr_fn_cci_16ad30";
  using Params = lib::Params<Source<"_11872_src">, OptInt<"_11873_length", 14>>;
  struct State {
    SmaState mean_sma;
    SmaState dev_sma;
  };
  static double step(State& s, const Series<double>& src, int64_t n) {
    sma_update(s.mean_sma, src, n);
    double deviation = dev_kernel(s.dev_sma, src, n).first;
    double mean = sma_value(s.mean_sma, n);
    return (src[0] - mean) / (0.015 * deviation);
  }
};

// The standard deviation of the source over `length` steps, biased or not; na on every step
// without a length.
struct Stdev {
  static constexpr const char* name = "Incr_fn_stdev_829075";
  using Params = lib::Params<Source<"_11875_src">, OptIntOrAbsent<"_11876_length">,
                             OptBool<"_11877_biased", true>>;
  struct State {
    SmaState stdev_sma;
  };
  static double step(State& s, const Series<double>& src, std::optional<int64_t> length,
                     bool biased) {
    return stdev_kernel(s.stdev_sma, src, length, to_flag(biased));
  }
};

}  // namespace

VUREK_INDICATOR(Dev);
VUREK_INDICATOR(Cci);
VUREK_INDICATOR(Stdev);

}  // namespace vurek::lib
