// Bollinger bands: bands at a multiple of the source's standard deviation on either side of
// its rolling mean, the source's position between them and their width.
#include "lib/indicator.hpp"
#include "lib/kernels/deviation.hpp"
#include "lib/kernels/sma.hpp"

namespace vurek::lib {

namespace {

// The state the three classes share: the source, the mean (the basis) and the state of the
// standard deviation's own mean of the same source.
struct BandsState {
  Series<double> src;
  SmaState basis_sma;
  SmaState stdev_sma;
  auto histories() { return std::tie(src); }
};

struct Bands {
  double basis;
  double upper;
  double lower;
};

// Appends the source value, brings the runtime up to date and computes the bands; the
// deviation is the population one (divided by the length).
template <class Rt>
Bands bands_step(BandsState& s, Rt& rt, double x, int64_t length, double mult) {
  s.src.push(x);
  rt.advance_bar();
  double basis = sma_kernel(s.basis_sma, s.src, length);
  double sd = stdev_kernel(s.stdev_sma, s.src, length, Flag::yes);
  double dev = mult * sd;
  return {basis, basis + dev, basis - dev};
}

// The upper and the lower band.
struct BollingerBands {
  static constexpr const char* name = "Incr_fn_bollinger_bands_967162";
  using Params =
      lib::Params<Source<"_11910_src">, OptInt<"_11911_length", 20>, OptFloat<"_11912_mult", 2.0>>;
  using Reads = lib::Reads<>;
  using State = BandsState;
  static std::tuple<double, double> step(State& s, RuntimeCtx<Reads>& rt, double x, int64_t length,
                                         double mult) {
    Bands b = bands_step(s, rt, x, length, mult);
    return {b.upper, b.lower};
  }
};
VUREK_INDICATOR(BollingerBands);

// Where the source lies between the bands: 0 at the lower band, 1 at the upper one.
struct BollingerBandsPctB {
  static constexpr const char* name = "Incr_fn_bollinger_bands_pct_b_937a7b";
  using Params =
      lib::Params<Source<"_11892_src">, OptInt<"_11893_length", 20>, OptFloat<"_11894_mult", 2.0>>;
  using Reads = lib::Reads<>;
  using State = BandsState;
  static double step(State& s, RuntimeCtx<Reads>& rt, double x, int64_t length, double mult) {
    Bands b = bands_step(s, rt, x, length, mult);
    return (s.src[0] - b.lower) / (b.upper - b.lower);
  }
};
VUREK_INDICATOR(BollingerBandsPctB);

// The distance between the bands as a percentage of the basis.
struct BollingerBandsWidth {
  static constexpr const char* name = "Incr_fn_bollinger_bands_width_ab65f5";
  using Params =
      lib::Params<Source<"_11901_src">, OptInt<"_11902_length", 20>, OptFloat<"_11903_mult", 2.0>>;
  using Reads = lib::Reads<>;
  using State = BandsState;
  static double step(State& s, RuntimeCtx<Reads>& rt, double x, int64_t length, double mult) {
    Bands b = bands_step(s, rt, x, length, mult);
    return 100.0 * ((b.upper - b.lower) / b.basis);
  }
};
VUREK_INDICATOR(BollingerBandsWidth);

}  // namespace

}  // namespace vurek::lib
