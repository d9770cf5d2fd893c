// Highest and lowest values of a source over recent steps, and their offsets.
#include "lib/indicator.hpp"
#include "lib/kernels/extremum.hpp"

namespace vurek::lib {

namespace {

// The extreme of the newest `length` source values through one offset kernel: its offset (0 or
// negative; none in the warm-up) or, with `GivesValue`, the value there. The four classes
// differ only in their names, keywords, kernel and result.
template <py::Text Name, py::Text SrcKeyword, py::Text LengthKeyword, auto Kernel, bool GivesValue>
struct SourceExtremum {
  static constexpr const char* name = Name.value;
  using Params = lib::Params<Source<SrcKeyword>, OptInt<LengthKeyword, 14>>;
  using Reads = lib::Reads<>;
  struct State {
    ExtremumOffsetState offset_state;
    Series<double> src;
    auto histories() { return std::tie(src); }
  };
  static auto step(State& s, RuntimeCtx<Reads>& rt, double x, int64_t length) {
    s.src.push(x);
    rt.advance_bar();
    std::optional<int64_t> off = Kernel(s.offset_state, s.src, true, length);
    if constexpr (GivesValue) {
      return value_at_offset(s.src, off);
    } else {
      return off;
    }
  }
};

constexpr bool kOffset = false;
constexpr bool kValue = true;
using Highestbars = SourceExtremum<"Incr_fn_highestbars_a2a267", "_11827_src", "_11828_length",
                                   highestbars_kernel, kOffset>;
using Lowestbars = SourceExtremum<"Incr_fn_lowestbars_2f68d5", "_11830_src", "_11831_length",
                                  lowestbars_kernel, kOffset>;
using Highest = SourceExtremum<"Incr_fn_highest_002aa4", "_11833_src", "_11834_length",
                               highestbars_kernel, kValue>;
using Lowest = SourceExtremum<"Incr_fn_lowest_e9bc36", "_11836_src", "_11837_length",
                              lowestbars_kernel, kValue>;
VUREK_INDICATOR(Highestbars);
VUREK_INDICATOR(Lowestbars);
VUREK_INDICATOR(Highest);
VUREK_INDICATOR(Lowest);

}  // namespace

}  // namespace vurek::lib
