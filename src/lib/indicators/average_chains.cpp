// Exponential average chains: each average of the chain smooths the line of the one before,
// all over the same length.
#include <cmath>

#include "lib/indicator.hpp"
#include "lib/kernels/ema.hpp"
#include "lib/kernels/stage.hpp"

namespace vurek::lib {

namespace {

// Double exponential average: 2 · e1 − e2, e2 the average of e1.
struct Dema {
  static constexpr const char* name = "Incr_fn_dema_287f47";
  using Params = lib::Params<Source<"_12081_src">, OptInt<"_12082_length", 9>>;
  struct State {
    Stage<EmaState> e1;  // the average of src and its line
    EmaState e1_ema;     // the average of e1; its value is read only on its own step
    auto histories() { return std::tie(e1); }
  };
  static double step(State& s, const Series<double>& src, int64_t length) {
    double e1 = s.e1.step(ema_kernel, src, length);
    double e2 = ema_kernel(s.e1_ema, s.e1.out, length);
    return 2.0 * e1 - e2;
  }
};

// Triple exponential average: (3 · e1 − 3 · e2) + e3.
struct Tema {
  static constexpr const char* name = "Incr_fn_tema_5fbfc0";
  using Params = lib::Params<Source<"_12106_src">, OptInt<"_12107_length", 9>>;
  struct State {
    Stage<EmaState> e1;
    Stage<EmaState> e2;
    EmaState e2_ema;
    auto histories() { return std::tie(e1, e2); }
  };
  static double step(State& s, const Series<double>& src, int64_t length) {
    double e1 = s.e1.step(ema_kernel, src, length);
    double e2 = s.e2.step(ema_kernel, s.e1.out, length);
    double e3 = ema_kernel(s.e2_ema, s.e2.out, length);
    return (3.0 * e1 - 3.0 * e2) + e3;
  }
};

// 10000 times the one-step change of a triple exponential average of the log of the close.
// The source is taken like any other but not used.
struct Trix {
  static constexpr const char* name = "Incr_fn_trix_474aad";
  using Params = lib::Params<IgnoredSource<"_12070_src">, OptInt<"_12071_length", 18>>;
  using Reads = lib::Reads<Close>;
  struct State {
    Series<double> log_close;
    Stage<EmaState> e1;
    Stage<EmaState> e2;
    Stage<EmaState> e3;
    auto histories() { return std::tie(log_close, e1, e2, e3); }
  };
  static double step(State& s, const RuntimeCtx<Reads>& rt, Unused, int64_t length) {
    s.log_close.push(std::log(rt.close()[0]));
    s.e1.step(ema_kernel, s.log_close, length);
    s.e2.step(ema_kernel, s.e1.out, length);
    s.e3.step(ema_kernel, s.e2.out, length);
    return 10000.0 * (s.e3.out[0] - s.e3.out[1]);
  }
};

}  // namespace

VUREK_INDICATOR(Trix);
VUREK_INDICATOR(Dema);
VUREK_INDICATOR(Tema);

}  // namespace vurek::lib
