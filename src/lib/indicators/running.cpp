// Running values: totals carried from step to step and comparisons of a source with its past.
#include "lib/indicator.hpp"
#include "lib/kernels/roc.hpp"

namespace vurek::lib {

namespace {

// Accumulation/distribution: the running total of each bar's money-flow volume. A bar whose
// term is na (a na price or volume, or a 0/0 range) adds 0.
struct Accdist {
  static constexpr const char* name = "Incr_fn_accdist_f54e18";
  using Params = lib::Params<>;
  using Reads = lib::Reads<High, Low, Close, Volume>;
  struct State {
    double sum = kNa;
  };
  static double step(State& s, const RuntimeCtx<Reads>& rt) {
    double h = rt.high()[0], l = rt.low()[0], c = rt.close()[0], v = rt.volume()[0];
    double term = (((c - l) - (h - c)) / (h - l)) * v;
    s.sum = nz(s.sum) + nz(term);
    return s.sum;
  }
};

// The running total of the source; a na source discards the total, and the next value that is
// not na starts again from 0.
struct Cum {
  static constexpr const char* name = "Incr_fn_cum_0d34a5";
  using Params = lib::Params<Source<"_11809_src">>;
  struct State {
    double sum = 0.0;
  };
  static double step(State& s, const Series<double>& src) {
    double v = src[0];
    s.sum = std::isnan(v) ? kNa : nz(s.sum) + v;
    return s.sum;
  }
};

// The change of the source since the previous step.
struct Change {
  static constexpr const char* name = "Incr_fn_change_197235";
  using Params = lib::Params<Source<"_11811_src">>;
  static double step(const Series<double>& src) { return src[0] - src[1]; }
};

// The rate of change of the source over `length` steps, in percent.
struct Roc {
  static constexpr const char* name = "Incr_fn_roc_8aa57a";
  using Params = lib::Params<Source<"_11815_src">, OptInt<"_11816_length", 14>>;
  static double step(const Series<double>& src, int64_t length) { return roc_kernel(src, length); }
};

}  // namespace

VUREK_INDICATOR(Accdist);
VUREK_INDICATOR(Cum);
VUREK_INDICATOR(Change);
VUREK_INDICATOR(Roc);

}  // namespace vurek::lib
