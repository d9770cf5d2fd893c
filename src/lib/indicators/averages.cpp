// Moving averages.
#include "lib/indicator.hpp"
#include "lib/kernels/sma.hpp"

namespace vurek::lib {

namespace {

// The simple moving average of the source over `length` steps.
struct Sma {
  static constexpr const char* name = "Incr_fn_sma_6783f4";
  using Params = lib::Params<Source<"_11841_src">, OptInt<"_11842_length", 14>>;
  struct State {
    SmaState sma_state;
    Series<double> src;
    void reserve_more(size_t n) { src.reserve_more(n); }
  };
  static double step(State& s, RuntimeCtx& rt, double x, int64_t length) {
    s.src.push(x);
    rt.advance_bar();
    sma_update(s.sma_state, s.src, length);
    return sma_value(s.sma_state, length);
  }
};
VUREK_INDICATOR(Sma);

}  // namespace

}  // namespace vurek::lib
