// One price bar: the record that stores keep, resampling merges and indicators read.
#pragma once
#include <cmath>
#include <limits>
#include <string>

#include "base/time.hpp"

namespace vurek {

inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct OhlcvBar {
  OptTime open_time;
  OptTime close_time;
  double open = kNaN;
  double high = kNaN;
  double low = kNaN;
  double close = kNaN;
  double volume = kNaN;

  // The coarser bar that covers both: earlier open, later close, extreme high and low, summed
  // volume. Ties keep this bar's open and close; without any close time the close is that of
  // the later opening bar, `other`'s when the open times tie or are missing.
  OhlcvBar merge(const OhlcvBar& other) const;
  std::string text() const;
};
// Stores hold bars by the million: two times and five prices, nothing more.
static_assert(sizeof(OhlcvBar) == 2 * sizeof(UtcDateTime) + 5 * sizeof(double));

}  // namespace vurek
