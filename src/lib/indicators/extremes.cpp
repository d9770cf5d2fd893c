// Highest and lowest values of a source over recent steps, and their offsets.
#include "lib/indicator.hpp"
#include "lib/kernels/extremum.hpp"

namespace vurek::lib {

namespace {

// The offset (0 or negative) of the highest source value of the newest `length` steps.
struct Highestbars {
  static constexpr const char* name = "Incr_fn_highestbars_a2a267";
  using Params = lib::Params<Source<"_11827_src">, OptInt<"_11828_length", 14>>;
  using Reads = lib::Reads<>;
  struct State {
    ExtremumOffsetState offset_state;
    Series<double> src;
    auto histories() { return std::tie(src); }
  };
  static std::optional<int64_t> step(State& s, RuntimeCtx<Reads>& rt, double x, int64_t length) {
    s.src.push(x);
    rt.advance_bar();
    return highestbars_kernel(s.offset_state, s.src, true, length);
  }
};
VUREK_INDICATOR(Highestbars);

// The offset of the lowest source value of the newest `length` steps.
struct Lowestbars {
  static constexpr const char* name = "Incr_fn_lowestbars_2f68d5";
  using Params = lib::Params<Source<"_11830_src">, OptInt<"_11831_length", 14>>;
  using Reads = lib::Reads<>;
  struct State {
    ExtremumOffsetState offset_state;
    Series<double> src;
    auto histories() { return std::tie(src); }
  };
  static std::optional<int64_t> step(State& s, RuntimeCtx<Reads>& rt, double x, int64_t length) {
    s.src.push(x);
    rt.advance_bar();
    return lowestbars_kernel(s.offset_state, s.src, true, length);
  }
};
VUREK_INDICATOR(Lowestbars);

// The source value at an offset the kernel gave; na during the warm-up.
inline double value_at(const Series<double>& src, std::optional<int64_t> off) {
  if (!off) return kNa;
  return src[uint64_t(-*off)];
}

// The highest source value of the newest `length` steps.
struct Highest {
  static constexpr const char* name = "Incr_fn_highest_002aa4";
  using Params = lib::Params<Source<"_11833_src">, OptInt<"_11834_length", 14>>;
  using Reads = lib::Reads<>;
  struct State {
    ExtremumOffsetState offset_state;
    Series<double> src;
    auto histories() { return std::tie(src); }
  };
  static double step(State& s, RuntimeCtx<Reads>& rt, double x, int64_t length) {
    s.src.push(x);
    rt.advance_bar();
    return value_at(s.src, highestbars_kernel(s.offset_state, s.src, true, length));
  }
};
VUREK_INDICATOR(Highest);

// The lowest source value of the newest `length` steps.
struct Lowest {
  static constexpr const char* name = "Incr_fn_lowest_e9bc36";
  using Params = lib::Params<Source<"_11836_src">, OptInt<"_11837_length", 14>>;
  using Reads = lib::Reads<>;
  struct State {
    ExtremumOffsetState offset_state;
    Series<double> src;
    auto histories() { return std::tie(src); }
  };
  static double step(State& s, RuntimeCtx<Reads>& rt, double x, int64_t length) {
    s.src.push(x);
    rt.advance_bar();
    return value_at(s.src, lowestbars_kernel(s.offset_state, s.src, true, length));
  }
};
VUREK_INDICATOR(Lowest);

}  // namespace

}  // namespace vurek::lib
