// True range, average true range and relative strength.
#include "lib/indicator.hpp"
#include "lib/kernels/atr.hpp"
#include "lib/kernels/rsi.hpp"

namespace vurek::lib {

namespace {

// The true range of the bar under the cursor; on a step whose previous bar is incomplete
// (the first step included), high − low, or na without `handle_na`.
struct Tr {
  static constexpr const char* name = "Incr_fn_tr_43981c";
  using Params = lib::Params<OptBool<"_11865_handle_na", true>>;
  using Reads = lib::Reads<High, Low, Close>;
  struct State {
    auto histories() { return std::tie(); }
  };
  static double step(State&, RuntimeCtx<Reads>& rt, bool handle_na) {
    rt.advance_bar();
    return true_range(rt.high(), rt.low(), rt.close(), handle_na);
  }
};
VUREK_INDICATOR(Tr);

// The average true range over `length` bars.
struct Atr {
  static constexpr const char* name = "Incr_fn_atr_675ea8";
  using Params = lib::Params<OptInt<"_11867_length", 14>>;
  using Reads = lib::Reads<High, Low, Close>;
  struct State {
    AtrState atr_state;
    auto histories() { return std::tie(atr_state); }
  };
  static double step(State& s, RuntimeCtx<Reads>& rt, int64_t length) {
    rt.advance_bar();
    return atr_kernel(s.atr_state, rt.high(), rt.low(), rt.close(), length);
  }
};
VUREK_INDICATOR(Atr);

// The relative strength index of the source over `length` steps.
struct Rsi {
  static constexpr const char* name = "Incr_fn_rsi_c5a64d";
  using Params = lib::Params<Source<"_11869_src">, OptInt<"_11870_length", 14>>;
  using Reads = lib::Reads<>;
  struct State {
    Series<double> src;
    RsiState rsi_state;
    auto histories() { return std::tie(src); }
  };
  static double step(State& s, RuntimeCtx<Reads>& rt, double x, int64_t length) {
    s.src.push(x);
    rt.advance_bar();
    return rsi_kernel(s.rsi_state, s.src, length);
  }
};
VUREK_INDICATOR(Rsi);

}  // namespace

}  // namespace vurek::lib
