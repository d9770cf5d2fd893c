// Multi-stage averages: know sure thing, Coppock curve and the Fibonacci-weighted average.
#include <cmath>
#include <cstdint>
#include <tuple>
#include <vector>

#include "lib/indicator.hpp"
#include "lib/kernels/roc.hpp"
#include "lib/kernels/sma.hpp"
#include "lib/kernels/wma.hpp"

namespace vurek::lib {

namespace {

// Four rates of change, each smoothed by its own simple average, summed with the weights 1 to
// 4 (the kst line), and the simple average of that sum (the signal line).
struct KnowSureThing {
  static constexpr const char* name = "Incr_fn_know_sure_thing_5aa958";
  using Params = lib::Params<Source<"_12050_src">, OptInt<"_12051_roc_length1", 10>,
                             OptInt<"_12052_roc_length2", 15>, OptInt<"_12053_roc_length3", 20>,
                             OptInt<"_12054_roc_length4", 30>, OptInt<"_12055_sma_length1", 10>,
                             OptInt<"_12056_sma_length2", 10>, OptInt<"_12057_sma_length3", 10>,
                             OptInt<"_12058_sma_length4", 15>, OptInt<"_12059_sig_length", 9>>;
  struct State {
    Series<double> roc1, roc2, roc3, roc4;
    SmaState roc_sma1, roc_sma2, roc_sma3, roc_sma4;
    Series<double> kst;
    SmaState signal_sma;
    auto histories() { return std::tie(roc1, roc2, roc3, roc4, kst); }
  };
  struct Result {
    double kst;
    double signal;
  };

  // The simple average of the rate of change over `roc_length`, kept in `roc`.
  static double smoothed_roc(const Series<double>& src, Series<double>& roc, SmaState& sma,
                             int64_t roc_length, int64_t sma_length) {
    roc.push(roc_kernel(src, roc_length));
    return sma_kernel(sma, roc, sma_length);
  }

  static Result step(State& s, const Series<double>& src, int64_t roc_length1, int64_t roc_length2,
                     int64_t roc_length3, int64_t roc_length4, int64_t sma_length1,
                     int64_t sma_length2, int64_t sma_length3, int64_t sma_length4,
                     int64_t sig_length) {
    double mean1 = smoothed_roc(src, s.roc1, s.roc_sma1, roc_length1, sma_length1);
    double mean2 = smoothed_roc(src, s.roc2, s.roc_sma2, roc_length2, sma_length2);
    double mean3 = smoothed_roc(src, s.roc3, s.roc_sma3, roc_length3, sma_length3);
    double mean4 = smoothed_roc(src, s.roc4, s.roc_sma4, roc_length4, sma_length4);
    double kst = ((mean1 + 2.0 * mean2) + 3.0 * mean3) + 4.0 * mean4;
    s.kst.push(kst);
    double signal = sma_kernel(s.signal_sma, s.kst, sig_length);
    return {kst, signal};
  }
};

// The linearly weighted mean of the sum of a long and a short rate of change. The weighted
// mean is na for a length of 0 or below, for one longer than the history and for any na in its
// window, and stops as soon as it sees one of these, so no length makes it walk further than
// the history holds; its integer weights cannot overflow.
struct CoppockCurve {
  static constexpr const char* name = "Incr_fn_coppock_curve_ca0b13";
  using Params =
      lib::Params<Source<"_11950_src">, OptInt<"_11951_wma_length", 10>,
                  OptInt<"_11952_long_roc_length", 14>, OptInt<"_11953_short_roc_length", 11>>;
  struct State {
    Series<double> roc_sum;
    auto histories() { return std::tie(roc_sum); }
  };
  static double step(State& s, const Series<double>& src, int64_t wma_length,
                     int64_t long_roc_length, int64_t short_roc_length) {
    double sum = roc_kernel(src, long_roc_length) + roc_kernel(src, short_roc_length);
    s.roc_sum.push(sum);
    return wma_value(s.roc_sum, wma_length);
  }
};

// The weight of the value k steps before the oldest one of an fwma window: the Fibonacci number
// F(k) by Binet's formula in floating point, not rounded to a whole number.
inline double fibonacci_weight(int64_t k) {
  double kf = double(k);
  double a = std::pow(1.618033988749895, kf);
  double b = std::pow(-1.0, kf);
  return (a - b / a) / 2.23606797749979;
}

// The weighted mean of the newest `length` values with the weights F(length), ..., F(1) from
// the newest to the oldest; a missing or na value counts as 0 while its weight stays in the
// weight sum. A length of 0 or below weights the newest value with F(length) and adds the
// weights F(length + 1), ..., F(1) of values before the start (all counted as 0).
//
// The weights of a length are worked out once and kept until the length changes. A length
// whose first weight is not finite (F(length) overflows from 1475 on; the weights of lengths
// below about -1475 overflow as well) gives na: an infinite weight makes either the value sum
// infinite or na against an infinite weight sum, or adds 0 · inf. Every other length has at
// most about 1476 weights, so no step loops for a time that grows without bound.
struct Fwma {
  static constexpr const char* name = "Incr_fn_fwma_4438d5";
  using Params = lib::Params<Source<"_12091_src">, OptInt<"_12092_length", 14>>;
  struct State {
    bool has_weights = false;
    int64_t weights_length = 0;
    std::vector<double> weights;  // weight of the value i steps back (i = 0 for length <= 0)
    double weight_sum = 0.0;      // every weight of the pass, added in its order
  };

  // Works out the weights of `n`, whose first weight is finite.
  static void set_weights(State& s, int64_t n) {
    s.weights.clear();
    double sum = 0.0;
    if (n >= 1) {
      for (int64_t k = n; k >= 1; --k) {
        double w = fibonacci_weight(k);
        s.weights.push_back(w);
        sum = sum + w;
      }
    } else {
      // The pass counts i down from 0 to n - 1, so k = n - i counts up from n to 1; only the
      // newest value (i = 0) lies in the history, and it needs the only kept weight.
      s.weights.push_back(fibonacci_weight(n));
      for (int64_t k = n; k <= 1; ++k) sum = sum + fibonacci_weight(k);
    }
    s.weight_sum = sum;
    s.weights_length = n;
    s.has_weights = true;
  }

  static double step(State& s, const Series<double>& source, int64_t length) {
    const int64_t n = length;
    if (!(s.has_weights && s.weights_length == n)) {
      if (!std::isfinite(fibonacci_weight(n))) return kNa;
      set_weights(s, n);
    }
    // Values before the history's start add nz(na) · weight = 0 to the value sum, which leaves
    // it as it is, so the pass over values stops at the oldest element.
    const std::span<const double> src = source;
    const size_t count = s.weights.size() < src.size() ? s.weights.size() : src.size();
    const double* newest = src.data() + src.size() - 1;
    double value_sum = 0.0;
    for (size_t i = 0; i < count; ++i) value_sum = value_sum + nz(*(newest - i)) * s.weights[i];
    return value_sum / s.weight_sum;
  }
};

}  // namespace

VUREK_INDICATOR(KnowSureThing);
VUREK_INDICATOR(CoppockCurve);
VUREK_INDICATOR(Fwma);

}  // namespace vurek::lib
