// Column exchange: seven optional columns, one per bar field, zipped into bars.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "core/data/bar.hpp"

namespace vurek {

// A strided column of numpy datetime64 values (UTC, 1, 1000, 1000000 or 1000000000 units per
// second), every value known to lie in the years 1 to 9999 or to be "not a time".
struct Datetime64Column {
  const char* data = nullptr;
  std::ptrdiff_t stride = 8;  // in bytes
  size_t size = 0;
  int64_t units_per_second = 1;
};

// The numpy datetime64 value that stands for "not a time".
inline constexpr int64_t kNotATime = INT64_MIN;

// Whether every value of the column is "not a time" or lies in the years 1 to 9999.
bool datetime64_in_range(const Datetime64Column& column);

// Converted times, or raw datetime64 values converted as the bars are zipped.
using TimeColumn = std::variant<std::span<const OptTime>, Datetime64Column>;

// Views of the columns; whoever builds them keeps the memory alive until the bars are zipped.
struct OhlcvColumns {
  std::optional<TimeColumn> open_time;
  std::optional<TimeColumn> close_time;
  std::optional<std::span<const double>> open;
  std::optional<std::span<const double>> high;
  std::optional<std::span<const double>> low;
  std::optional<std::span<const double>> close;
  std::optional<std::span<const double>> volume;
};

// Destinations for the seven columns of `size` bars as raw 8-byte values: times as microseconds
// since 1970 (kNotATime where absent), prices and volume as doubles. Unaligned memory is fine.
struct RawColumnsOut {
  size_t size = 0;
  char* open_time = nullptr;
  char* close_time = nullptr;
  char* open = nullptr;
  char* high = nullptr;
  char* low = nullptr;
  char* close = nullptr;
  char* volume = nullptr;
};

// Whether any bar has the time.
struct TimesPresent {
  bool open_time = false;
  bool close_time = false;
};

// Writes the bars into `out` when there are exactly `out.size` of them and every present time
// lies in the years 1 to 9999 outside a leap second; times are cut to whole microseconds, as a
// `datetime` made from them is. None otherwise, with `out` partly written.
std::optional<TimesPresent> write_raw_columns(std::span<const OhlcvBar> bars,
                                              const RawColumnsOut& out);

// The bar count is the length of the first present column; every present column must have it
// (InternalError naming the first one that does not). Absent columns give absent times or NaN.
std::vector<OhlcvBar> zip_ohlcv_bars(const OhlcvColumns& columns);

}  // namespace vurek
