// Bollinger bands: bands at a multiple of the source's standard deviation on either side of
// its rolling mean, the source's position between them and their width.
#include "lib/indicator.hpp"
#include "lib/kernels/deviation.hpp"
#include "lib/kernels/sma.hpp"

namespace vurek::lib {

namespace {

struct Bands {
  double basis;
  double upper;
  double lower;
};

// The three classes share their parameters, state and bands; `Output` names the class and its
// keywords and turns the bands and the newest source value into the class's result.
template <class Output>
struct BollingerFamily {
  static constexpr const char* name = Output::name;
  using Params =
      lib::Params<Source<Output::src>, OptInt<Output::length, 20>, OptFloat<Output::mult, 2>>;
  // The mean (the basis) and the standard deviation keep a state each over the same source.
  struct State {
    SmaState basis_sma;
    SmaState stdev_sma;
  };
  // The deviation is the population one (divided by the length).
  static auto step(State& s, const Series<double>& src, int64_t length, double mult) {
    double basis = sma_kernel(s.basis_sma, src, length);
    double sd = stdev_kernel(s.stdev_sma, src, length, Flag::yes);
    double dev = mult * sd;
    return Output::result(Bands{basis, basis + dev, basis - dev}, src[0]);
  }
};

// The upper and the lower band.
struct BandsPair {
  static constexpr const char* name = "Incr_fn_bollinger_bands_967162";
  static constexpr py::Text src = "_11910_src";
  static constexpr py::Text length = "_11911_length";
  static constexpr py::Text mult = "_11912_mult";
  struct Result {
    double upper;
    double lower;
  };
  static Result result(const Bands& b, double) { return {b.upper, b.lower}; }
};
// Where the source lies between the bands: 0 at the lower band, 1 at the upper one.
struct PctB {
  static constexpr const char* name = "Incr_fn_bollinger_bands_pct_b_937a7b";
  static constexpr py::Text src = "_11892_src";
  static constexpr py::Text length = "_11893_length";
  static constexpr py::Text mult = "_11894_mult";
  static double result(const Bands& b, double x) { return (x - b.lower) / (b.upper - b.lower); }
};
// The distance between the bands as a percentage of the basis.
struct Width {
  static constexpr const char* name = "Incr_fn_bollinger_bands_width_ab65f5";
  static constexpr py::Text src = "_11901_src";
  static constexpr py::Text length = "_11902_length";
  static constexpr py::Text mult = "_11903_mult";
  static double result(const Bands& b, double) { return 100.0 * ((b.upper - b.lower) / b.basis); }
};

using BollingerBands = BollingerFamily<BandsPair>;
using BollingerBandsPctB = BollingerFamily<PctB>;
using BollingerBandsWidth = BollingerFamily<Width>;

}  // namespace

VUREK_INDICATOR(BollingerBandsPctB);
VUREK_INDICATOR(BollingerBandsWidth);
VUREK_INDICATOR(BollingerBands);

}  // namespace vurek::lib
