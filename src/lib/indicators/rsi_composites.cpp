// Indicators built on the relative strength index: connors rsi, stochastic rsi and the
// relative volatility index.
#include <cmath>
#include <cstdint>
#include <optional>
#include <tuple>

#include "lib/indicator.hpp"
#include "lib/kernels/deviation.hpp"
#include "lib/kernels/ema.hpp"
#include "lib/kernels/extremum.hpp"
#include "lib/kernels/roc.hpp"
#include "lib/kernels/rsi.hpp"
#include "lib/kernels/sma.hpp"

namespace vurek::lib {

namespace {

// The mean of the relative strength of the source, the relative strength of its up/down streak
// and the percent rank of the newest one-step rate of change among the `roc_length` before it.
struct ConnorsRsi {
  static constexpr const char* name = "Incr_fn_connors_rsi_0e5621";
  using Params = lib::Params<Source<"_11941_src">, OptInt<"_11942_rsi_length", 3>,
                             OptInt<"_11943_up_down_length", 2>, OptInt<"_11944_roc_length", 100>>;
  using Reads = lib::Reads<BarIndex>;
  struct State {
    RsiState rsi;
    Series<double> streak;
    RsiState streak_rsi;
    Series<double> roc;  // one-step rate of change of each step
    auto histories() { return std::tie(streak, roc); }
  };

  // The signed run length of rises (positive) and falls (negative); 0 after an unchanged value.
  // The first step, a na value and the value after it count as falls.
  static double streak_value(const State& s, const Series<double>& src) {
    double x = src[0];
    double p = src[1];
    double run = nz(s.streak[0]);  // the previous step's streak (the current one is not in yet)
    bool both = !std::isnan(x) && !std::isnan(p);
    if (both && x == p) return 0.0;
    if (both && x > p) return run <= 0.0 ? 1.0 : run + 1.0;
    return run >= 0.0 ? -1.0 : run - 1.0;
  }

  // 100 · (the number of i in 1..roc_length with roc[i] <= roc[0]) / roc_length, when the bar
  // index has reached roc_length; values before the history's start and na values do not
  // count, so the pass stops at the oldest element. No pass for roc_length <= 0 (na).
  static double percent_rank(const State& s, const RuntimeCtx<Reads>& rt, int64_t roc_length) {
    if (roc_length <= 0) return kNa;
    std::optional<int64_t> bar = rt.bar_index()[0];
    if (bar && *bar < roc_length) return kNa;
    const std::span<const double> roc = s.roc;
    const double* newest = roc.data() + roc.size() - 1;
    const double current = *newest;
    if (std::isnan(current)) return kNa;
    const uint64_t older = uint64_t(roc.size() - 1);
    const uint64_t last = uint64_t(roc_length) < older ? uint64_t(roc_length) : older;
    int64_t count = 0;
    for (uint64_t i = 1; i <= last; ++i) {
      if (*(newest - i) <= current) count += 1;
    }
    return (100.0 * double(count)) / double(roc_length);
  }

  static double step(State& s, const RuntimeCtx<Reads>& rt, const Series<double>& src,
                     int64_t rsi_length, int64_t up_down_length, int64_t roc_length) {
    double rsi_source = rsi_kernel(s.rsi, src, rsi_length);
    s.streak.push(streak_value(s, src));
    double rsi_streak = rsi_kernel(s.streak_rsi, s.streak, up_down_length);
    s.roc.push(roc_kernel(src, 1));
    double rank = percent_rank(s, rt, roc_length);
    return ((rsi_source + rsi_streak) + rank) / 3.0;
  }
};

// A stochastic oscillator of the relative strength, smoothed into a k line and a d line.
struct StochasticRsi {
  static constexpr const char* name = "Incr_fn_stochastic_rsi_afd35d";
  using Params =
      lib::Params<Source<"_11982_src">, OptInt<"_11983_stoch_length", 14>,
                  OptInt<"_11984_rsi_length", 14>, OptInt<"_11985_k", 3>, OptInt<"_11986_d", 3>>;
  struct State {
    RsiState rsi;
    Series<double> rsi_line;
    ExtremumOffsetState low_offset;
    ExtremumOffsetState high_offset;
    Series<double> stoch;
    SmaState k_sma;
    Series<double> k_line;
    SmaState d_sma;
    auto histories() { return std::tie(rsi_line, stoch, k_line); }
  };
  struct Result {
    double k;
    double d;
  };

  static Result step(State& s, const Series<double>& src, int64_t stoch_length, int64_t rsi_length,
                     int64_t k, int64_t d) {
    double r = rsi_kernel(s.rsi, src, rsi_length);
    s.rsi_line.push(r);
    double lowest = lowest_kernel(s.low_offset, s.rsi_line, stoch_length);
    double highest = highest_kernel(s.high_offset, s.rsi_line, stoch_length);
    double stochastic = (100.0 * (r - lowest)) / (highest - lowest);
    s.stoch.push(stochastic);
    double k_line = sma_kernel(s.k_sma, s.stoch, k);
    s.k_line.push(k_line);
    double d_line = sma_kernel(s.d_sma, s.k_line, d);
    return {k_line, d_line};
  }
};

// The relative-strength ratio of the standard deviation of the source, credited to rises and to
// falls and smoothed by exponential averages.
struct RelativeVolatilityIndex {
  static constexpr const char* name = "Incr_fn_relative_volatility_index_e970f7";
  using Params = lib::Params<Source<"_11975_src">, OptInt<"_11976_length", 14>>;
  struct State {
    SmaState stdev_sma;
    Series<double> rising;
    EmaState rising_ema;
    Series<double> falling;
    EmaState falling_ema;
    auto histories() { return std::tie(rising, falling); }
  };
  static double step(State& s, const Series<double>& src, int64_t length) {
    const int64_t n = length;
    double sd = stdev_kernel(s.stdev_sma, src, n, Flag::yes);  // divisor n
    double now = src[0];
    double before = src[1];
    double change = now - before;
    s.rising.push(!std::isnan(change) && change <= 0.0 ? 0.0 : sd);
    double up = ema_kernel(s.rising_ema, s.rising, n);
    bool rose = !std::isnan(now) && !std::isnan(before) && now > before;
    s.falling.push(rose ? 0.0 : sd);
    double down = ema_kernel(s.falling_ema, s.falling, n);
    return 100.0 * (up / (down + up));
  }
};

}  // namespace

VUREK_INDICATOR(ConnorsRsi);
VUREK_INDICATOR(RelativeVolatilityIndex);
VUREK_INDICATOR(StochasticRsi);

}  // namespace vurek::lib
