// Aroon: how recently the highest high and the lowest low of the newest length + 1 bars came.
#include <limits>

#include "lib/indicator.hpp"
#include "lib/kernels/extremum.hpp"

namespace vurek::lib {

namespace {

// (n + offset) * 100 / n, the product formed exactly in 128 bits, so no length overflows it.
inline double aroon_line(int64_t n, std::optional<int64_t> off) {
  if (!off) return kNa;
  __int128 scaled = (__int128(n) + __int128(*off)) * 100;
  return double(scaled) / double(n);
}

struct Aroon {
  static constexpr const char* name = "Incr_fn_aroon_ef4f8c";
  using Params = lib::Params<OptInt<"_11879_length", 14>>;
  using Reads = lib::Reads<High, Low>;
  struct State {
    ExtremumOffsetState high_offset;
    ExtremumOffsetState low_offset;
  };
  struct Result {
    double up;
    double down;
  };
  static Result step(State& s, const RuntimeCtx<Reads>& rt, int64_t n) {
    // The window of n + 1 bars; the largest length keeps the window at the largest count, which
    // no number of steps reaches, so the warm-up never ends, as it would not for n + 1.
    const int64_t window = n == std::numeric_limits<int64_t>::max() ? n : n + 1;
    double up = aroon_line(n, highestbars_kernel(s.high_offset, rt.high(), window));
    double down = aroon_line(n, lowestbars_kernel(s.low_offset, rt.low(), window));
    return {up, down};
  }
};

}  // namespace

VUREK_INDICATOR(Aroon);

}  // namespace vurek::lib
