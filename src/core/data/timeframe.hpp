// The period of the bars in a store: a calendar or clock unit with a count, ticks, ranges or
// unknown.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "base/time.hpp"

namespace vurek {

struct Timeframe {
  enum class Unit : uint8_t {
    Years,
    Months,
    Weeks,
    Days,
    Hours,
    Minutes,
    Seconds,
    Ticks,
    Ranges,
    Unknown
  };
  Unit unit = Unit::Unknown;
  uint64_t count = 0;  // unused for Unknown

  static Timeframe unknown() { return {}; }
  static Timeframe of(Unit unit, uint64_t count) { return {unit, count}; }
  // Never fails: any text that is not a text form gives Unknown.
  static Timeframe parse(std::string_view text);
  // The largest unit with a nonzero whole quotient; `whole_seconds` must be at least 1.
  static Timeframe from_seconds(int64_t whole_seconds);

  bool has_duration() const { return unit < Unit::Ticks; }
  // count × the unit's length; InternalError when beyond the duration range.
  Duration duration() const;
  std::string text() const;        // "15m", "?"
  std::string debug_text() const;  // "Minutes(15)", "Unknown"
};

}  // namespace vurek
