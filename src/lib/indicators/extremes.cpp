// Highest and lowest values of a source over recent steps, and their offsets.
#include "lib/indicator.hpp"
#include "lib/kernels/extremum.hpp"

namespace vurek::lib {

namespace {

// The source value at an offset the kernel gave; na during the warm-up.
inline double value_at(const Series<double>& src, std::optional<int64_t> off) {
  if (!off) return kNa;
  return src[uint64_t(-*off)];
}

// The extreme of the newest `length` source values through one offset kernel: its offset (0 or
// negative; none in the warm-up) or, with `gives_value`, the value there. The four classes
// differ only in their names, keywords, kernel and result.
template <class Kind>
struct SourceExtremum {
  static constexpr const char* name = Kind::name;
  using Params = lib::Params<Source<Kind::src>, OptInt<Kind::length, 14>>;
  using Reads = lib::Reads<>;
  struct State {
    ExtremumOffsetState offset_state;
    Series<double> src;
    auto histories() { return std::tie(src); }
  };
  static auto step(State& s, RuntimeCtx<Reads>& rt, double x, int64_t length) {
    s.src.push(x);
    rt.advance_bar();
    std::optional<int64_t> off = Kind::kernel(s.offset_state, s.src, true, length);
    if constexpr (Kind::gives_value) {
      return value_at(s.src, off);
    } else {
      return off;
    }
  }
};

struct HighestbarsKind {
  static constexpr const char* name = "Incr_fn_highestbars_a2a267";
  static constexpr py::Text src = "_11827_src";
  static constexpr py::Text length = "_11828_length";
  static constexpr auto kernel = highestbars_kernel;
  static constexpr bool gives_value = false;
};
struct LowestbarsKind {
  static constexpr const char* name = "Incr_fn_lowestbars_2f68d5";
  static constexpr py::Text src = "_11830_src";
  static constexpr py::Text length = "_11831_length";
  static constexpr auto kernel = lowestbars_kernel;
  static constexpr bool gives_value = false;
};
struct HighestKind {
  static constexpr const char* name = "Incr_fn_highest_002aa4";
  static constexpr py::Text src = "_11833_src";
  static constexpr py::Text length = "_11834_length";
  static constexpr auto kernel = highestbars_kernel;
  static constexpr bool gives_value = true;
};
struct LowestKind {
  static constexpr const char* name = "Incr_fn_lowest_e9bc36";
  static constexpr py::Text src = "_11836_src";
  static constexpr py::Text length = "_11837_length";
  static constexpr auto kernel = lowestbars_kernel;
  static constexpr bool gives_value = true;
};

using Highestbars = SourceExtremum<HighestbarsKind>;
using Lowestbars = SourceExtremum<LowestbarsKind>;
using Highest = SourceExtremum<HighestKind>;
using Lowest = SourceExtremum<LowestKind>;
VUREK_INDICATOR(Highestbars);
VUREK_INDICATOR(Lowestbars);
VUREK_INDICATOR(Highest);
VUREK_INDICATOR(Lowest);

}  // namespace

}  // namespace vurek::lib
