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

  size_t n = count.value_or(0);
  std::vector<OhlcvBar> bars(n);
  auto fill = [&](const auto& column, auto field) {
    if (!column) return;
    for (size_t i = 0; i < n; ++i) bars[i].*field = (*column)[i];
  };
  fill(c.open_time, &OhlcvBar::open_time);
  fill(c.close_time, &OhlcvBar::close_time);
  fill(c.open, &OhlcvBar::open);
  fill(c.high, &OhlcvBar::high);
  fill(c.low, &OhlcvBar::low);
  fill(c.close, &OhlcvBar::close);
  fill(c.volume, &OhlcvBar::volume);
  return bars;
}

}  // namespace vurek
