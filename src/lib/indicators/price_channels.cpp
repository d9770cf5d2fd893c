// Price channels: the highest high and lowest low of recent bars, and the Chande Kroll stops
// built from them and the average true range.
#include "lib/indicator.hpp"
#include "lib/kernels/atr.hpp"
#include "lib/kernels/extremum.hpp"

namespace vurek::lib {

namespace {

// The highest high and the lowest low of the last `length` bars and their midpoint. The source
// is accepted but takes no part: the channel comes from the bars.
struct DonchianChannel {
  static constexpr const char* name = "Incr_fn_donchian_channel_ad4f0a";
  using Params = lib::Params<IgnoredSource<"_11955_src">, OptInt<"_11956_length", 20>>;
  using Reads = lib::Reads<High, Low>;
  struct State {
    ExtremumOffsetState high_offset;
    ExtremumOffsetState low_offset;
  };
  struct Result {
    double upper;
    double lower;
    double middle;
  };
  static Result step(State& s, const RuntimeCtx<Reads>& rt, Unused, int64_t length) {
    double lower = lowest_kernel(s.low_offset, rt.low(), length);
    double upper = highest_kernel(s.high_offset, rt.high(), length);
    double middle = 0.5 * (upper + lower);
    return {upper, lower, middle};
  }
};

// The high stop and the low stop: the highest high of the first window less `atr_coeff` average
// true ranges and the lowest low plus as many, each then taken at its own extreme over the
// second window.
struct ChandeKrollStop {
  static constexpr const char* name = "Incr_fn_chande_kroll_stop_762e80";
  using Params = lib::Params<OptInt<"_11923_atr_length", 10>, OptFloat<"_11924_atr_coeff", 1>,
                             OptInt<"_11925_stop_length", 9>>;
  using Reads = lib::Reads<High, Low, Close>;
  struct State {
    ExtremumOffsetState high_offset;
    ExtremumOffsetState low_offset;
    AtrState atr_state;
    Series<double> first_high;
    Series<double> first_low;
    ExtremumOffsetState first_high_offset;
    ExtremumOffsetState first_low_offset;
    auto histories() { return std::tie(atr_state, first_high, first_low); }
  };
  struct Result {
    double high_stop;
    double low_stop;
  };
  static Result step(State& s, const RuntimeCtx<Reads>& rt, int64_t atr_length, double atr_coeff,
                     int64_t stop_length) {
    double hh = highest_kernel(s.high_offset, rt.high(), atr_length);
    double atr = atr_kernel(s.atr_state, rt.high(), rt.low(), rt.close(), atr_length);
    s.first_high.push(hh - atr_coeff * atr);
    double ll = lowest_kernel(s.low_offset, rt.low(), atr_length);
    s.first_low.push(ll + atr_coeff * atr);
    double high_stop = highest_kernel(s.first_high_offset, s.first_high, stop_length);
    double low_stop = lowest_kernel(s.first_low_offset, s.first_low, stop_length);
    return {high_stop, low_stop};
  }
};

}  // namespace

VUREK_INDICATOR(ChandeKrollStop);
VUREK_INDICATOR(DonchianChannel);

}  // namespace vurek::lib
