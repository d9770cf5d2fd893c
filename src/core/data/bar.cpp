#include "core/data/bar.hpp"

#include "base/floatfmt.hpp"

namespace vurek {

OhlcvBar OhlcvBar::merge(const OhlcvBar& other) const {
  OhlcvBar out;
  bool other_opens_first = other.open_time < open_time;
  out.open_time = other_opens_first ? other.open_time : open_time;
  out.open = other_opens_first ? other.open : open;
  bool other_closes_last = other.close_time > close_time;
  if (!close_time && !other.close_time) {
    // Without close times the last price is the later opening bar's; `other` follows this bar
    // in stored order, so it wins ties and bars whose open times are missing.
    other_closes_last = !(open_time && other.open_time && other.open_time < open_time);
  }
  out.close_time = other_closes_last ? other.close_time : close_time;
  out.close = other_closes_last ? other.close : close;
  out.high = (std::isnan(high) || other.high > high) ? other.high : high;
  out.low = (std::isnan(low) || other.low < low) ? other.low : low;
  out.volume = volume + other.volume;
  return out;
}

namespace {
std::string time_text(const OptTime& t) { return t ? "Some(" + t->iso() + ")" : "None"; }
}  // namespace

std::string OhlcvBar::text() const {
  return "OhlcvBar { open_time: " + time_text(open_time) +
         ", close_time: " + time_text(close_time) + ", open: " + float_text(open) +
         ", high: " + float_text(high) + ", low: " + float_text(low) +
         ", close: " + float_text(close) + ", volume: " + float_text(volume) + " }";
}

}  // namespace vurek
