/*
 * Checks that every present column has the same length, then builds that many bars. Each bar takes
 * its fields from the present columns by index.
 */
#include "core/columns.hpp"

#include <string>

#include "core/failure.hpp"

namespace vurek {

std::vector<OhlcvBar> zip_ohlcv_bars(const OhlcvColumns& c) {
  std::optional<size_t> count;
  auto check = [&](const auto& column, const char* name) {
    if (!column) return;
    if (!count) {
      count = column->size();
    } else if (column->size() != *count) {
      fail(std::string("column `") + name + "` has " + std::to_string(column->size()) +
           " elements; its length must equal " + std::to_string(*count));
    }
  };
  check(c.open_time, "open_time");
  check(c.close_time, "close_time");
  check(c.open, "open");
  check(c.high, "high");
  check(c.low, "low");
  check(c.close, "close");
  check(c.volume, "volume");

  // With no column present, count stays empty and no bars are made.
  size_t n = count.value_or(0);
  std::vector<OhlcvBar> bars;
  bars.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    // A default bar has absent times and NaN prices, so each absent column leaves its field that
    // way.
    OhlcvBar& b = bars.emplace_back();
    if (c.open_time) b.open_time = (*c.open_time)[i];
    if (c.close_time) b.close_time = (*c.close_time)[i];
    if (c.open) b.open = (*c.open)[i];
    if (c.high) b.high = (*c.high)[i];
    if (c.low) b.low = (*c.low)[i];
    if (c.close) b.close = (*c.close)[i];
    if (c.volume) b.volume = (*c.volume)[i];
  }
  return bars;
}

}  // namespace vurek
