// Column exchange: seven optional columns, one per bar field, zipped into bars.
#pragma once
#include <optional>
#include <vector>

#include "core/bar.hpp"

namespace vurek {

struct OhlcvColumns {
  std::optional<std::vector<OptTime>> open_time;
  std::optional<std::vector<OptTime>> close_time;
  std::optional<std::vector<double>> open;
  std::optional<std::vector<double>> high;
  std::optional<std::vector<double>> low;
  std::optional<std::vector<double>> close;
  std::optional<std::vector<double>> volume;
};

// The bar count is the length of the first present column; every present column must have it
// (InternalError naming the first one that does not). Absent columns give absent times or NaN.
std::vector<OhlcvBar> zip_ohlcv_bars(const OhlcvColumns& columns);

}  // namespace vurek
