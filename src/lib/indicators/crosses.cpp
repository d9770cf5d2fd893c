// Conditions and crosses: the steps since a condition was last true, and whether two sources
// have just changed sides.
#include "lib/indicator.hpp"

namespace vurek::lib {

namespace {

// The number of steps since the condition was last true; none until it first is. A na
// condition counts as false. The count lives in the state and is never recomputed.
struct Barssince {
  static constexpr const char* name = "Incr_fn_barssince_9952fc";
  using Params = lib::Params<Condition<"_11813_condition">>;
  struct State {
    std::optional<int64_t> bars_since_true;
  };
  static std::optional<int64_t> step(State& s, const Series<Flag>& condition) {
    if (condition[0] == Flag::yes) {
      s.bars_since_true = 0;
    } else if (s.bars_since_true) {
      *s.bars_since_true += 1;
    }
    return s.bars_since_true;
  }
};

// Whether two sources have just crossed, as `Side` decides from the current pair (a, b) and the
// previous one (pa, pb). na when a current value is na; a na or missing previous value
// compares false, so the first step is never a cross.
template <class Side>
struct Crossing {
  static constexpr const char* name = Side::name;
  using Params = lib::Params<Source<Side::source1>, Source<Side::source2>>;
  static Flag step(const Series<double>& source1, const Series<double>& source2) {
    double a = source1[0], b = source2[0];
    if (std::isnan(a) || std::isnan(b)) return Flag::na;
    return to_flag(Side::crossed(a, b, source1[1], source2[1]));
  }
};

// A previous step with the two sources equal counts for crossover and crossunder, never for
// cross.
struct Over {
  static constexpr const char* name = "Incr_fn_crossover_de5cf3";
  static constexpr py::Text source1 = "_11818_source1";
  static constexpr py::Text source2 = "_11819_source2";
  static bool crossed(double a, double b, double pa, double pb) { return a > b && pa <= pb; }
};
struct Under {
  static constexpr const char* name = "Incr_fn_crossunder_26e8d8";
  static constexpr py::Text source1 = "_11821_source1";
  static constexpr py::Text source2 = "_11822_source2";
  static bool crossed(double a, double b, double pa, double pb) { return a < b && pa >= pb; }
};
struct Either {
  static constexpr const char* name = "Incr_fn_cross_fd1599";
  static constexpr py::Text source1 = "_11824_source1";
  static constexpr py::Text source2 = "_11825_source2";
  static bool crossed(double a, double b, double pa, double pb) {
    return (a > b && pa < pb) || (a < b && pa > pb);
  }
};

using Crossover = Crossing<Over>;
using Crossunder = Crossing<Under>;
using Cross = Crossing<Either>;

}  // namespace

VUREK_INDICATOR(Barssince);
VUREK_INDICATOR(Crossover);
VUREK_INDICATOR(Crossunder);
VUREK_INDICATOR(Cross);

}  // namespace vurek::lib
