// Moving averages.
#include "lib/indicator.hpp"
#include "lib/kernels/sma.hpp"

namespace vurek::lib {

namespace {

// The simple moving average of the source over `length` steps.
struct Sma {
  static constexpr const char* name = "Incr_fn_sma_6783f4";
  using Params = lib::Params<Source<"_11841_src">, OptInt<"_11842_length", 14>>;
  using Reads = lib::Reads<>;
  struct State {
    SmaState sma_state;
    Series<double> src;
    auto histories() { return std::tie(src); }
  };
  static double step(State& s, RuntimeCtx<Reads>& rt, double x, int64_t length) {
    s.src.push(x);
    rt.advance_bar();
    return sma_kernel(s.sma_state, s.src, length);
  }
};
VUREK_INDICATOR(Sma);

}  // namespace

}  // namespace vurek::lib
