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
  static double step(const RuntimeCtx<Reads>& rt, bool handle_na) {
    return true_range(rt.high(), rt.low(), rt.close(), handle_na);
  }
};

// The average true range over `length` bars.
struct Atr {
  static constexpr const char* name = "Incr_fn_atr_675ea8";
  using Params = lib::Params<OptInt<"_11867_length", 14>>;
  using Reads = lib::Reads<High, Low, Close>;
  struct State {
    AtrState atr_state;
    auto histories() { return std::tie(atr_state); }
  };
  static double step(State& s, const RuntimeCtx<Reads>& rt, int64_t length) {
    return atr_kernel(s.atr_state, rt.high(), rt.low(), rt.close(), length);
  }
};

// The relative strength index of the source over `length` steps.
struct Rsi : SourceKernel<"Incr_fn_rsi_c5a64d", "_11869_src", "_11870_length", rsi_kernel> {};

}  // namespace

VUREK_INDICATOR(Tr);
VUREK_INDICATOR(Atr);
VUREK_INDICATOR(Rsi);

}  // namespace vurek::lib
