// Column exchange: seven optional columns, one per bar field, zipped into bars.
#pragma once
#include <optional>
#include <span>
#include <vector>

#include "core/bar.hpp"

namespace vurek {

// Views of the columns; whoever builds them keeps the memory alive until the bars are zipped.
struct OhlcvColumns {
  std::optional<std::span<const OptTime>> open_time;
  std::optional<std::span<const OptTime>> close_time;
  std::optional<std::span<const double>> open;
  std::optional<std::span<const double>> high;
  std::optional<std::span<const double>> low;
  std::optional<std::span<const double>> close;
  std::optional<std::span<const double>> volume;
};

// The bar count is the length of the first present column; every present column must have it
// (InternalError naming the first one that does not). Absent columns give absent times or NaN.
std::vector<OhlcvBar> zip_ohlcv_bars(const OhlcvColumns& columns);

}  // namespace vurek
