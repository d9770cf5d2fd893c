// Column exchange: seven optional columns, one per bar field, zipped into bars.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "core/data/bar.hpp"

namespace vurek {

// The bars of a new store, made blank when the first array column is read, so that every array
// column of as many values is copied straight into their memory as it is read: for each run of
// kRun bars, the raw 8-byte values of the columns (k = 0 for open_time to 6 for volume) lie one
// column after the other at the start of those bars' bytes, until the zip lifts them out and
// writes the bars over them. The copies that keep each column as it was read thus touch no
// memory of their own. A bar holds only integers and doubles, so any bytes are a valid bar.
class BarBlock {
 public:
  static constexpr size_t kRun = 256;

  explicit BarBlock(size_t count) : bars_(count) {}
  size_t size() const { return bars_.size(); }
  // Copies value i of column k from data + i * stride (any stride, unaligned included).
  void copy_column(size_t k, const char* data, std::ptrdiff_t stride);
  // The bars in the run from bar `first`, and the values of column k there.
  size_t run_size(size_t first) const { return std::min(kRun, size() - first); }
  const char* run_values(size_t k, size_t first) const;
  std::vector<OhlcvBar>& bars() { return bars_; }

 private:
  size_t offset(size_t k, size_t first) const;  // of column k's values in the run from `first`
  char* slot(size_t k, size_t first);
  std::vector<OhlcvBar> bars_;
};
static_assert(sizeof(OhlcvBar) >= 7 * 8, "a bar has room for one value of each column");

// A column read from an array: its length, and whether its values were copied into the block
// (an array of another length is not copied: the zip refuses it for its length).
struct ArrayColumn {
  size_t size = 0;
  bool in_block = false;
};

// Raw datetime64 values of a UTC array (1, 1000, 1000000 or 1000000000 units per second), each
// "not a time" or in the years 1 to 9999.
struct Datetime64Column {
  ArrayColumn array;
  int64_t units_per_second = 1;
};

// The numpy datetime64 value that stands for "not a time".
inline constexpr int64_t kNotATime = INT64_MIN;

// Whether each of the `size` datetime64 values at data + i * stride is "not a time" or lies in
// the years 1 to 9999.
bool datetime64_in_range(const char* data, std::ptrdiff_t stride, size_t size,
                         int64_t units_per_second);

// Prices converted one by one, or an array column.
using FloatColumn = std::variant<std::span<const double>, ArrayColumn>;
// Times converted one by one, or raw datetime64 values converted as the bars are zipped.
using TimeColumn = std::variant<std::span<const OptTime>, Datetime64Column>;

// The columns; whoever builds them keeps the memory alive until the bars are zipped. `block`
// holds the values of the array columns, when there are any.
struct OhlcvColumns {
  std::optional<TimeColumn> open_time;
  std::optional<TimeColumn> close_time;
  std::optional<FloatColumn> open;
  std::optional<FloatColumn> high;
  std::optional<FloatColumn> low;
  std::optional<FloatColumn> close;
  std::optional<FloatColumn> volume;
  BarBlock* block = nullptr;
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
// The bars are those of the block, when there is one.
std::vector<OhlcvBar> zip_ohlcv_bars(const OhlcvColumns& columns);

}  // namespace vurek
