#include "core/data/columns.hpp"

#include <algorithm>
#include <cstring>
#include <string>
#include <variant>

#include "base/failure.hpp"
#include "base/time.hpp"

namespace vurek {

namespace {

int64_t raw_at(const char* data, std::ptrdiff_t stride, size_t i) {
  int64_t v;
  std::memcpy(&v, data + std::ptrdiff_t(i) * stride, sizeof v);  // may be unaligned
  return v;
}

int64_t first_day() {
  static const int64_t day = days_from_civil(1, 1, 1);
  return day;
}
int64_t last_day() {
  static const int64_t day = days_from_civil(9999, 12, 31);
  return day;
}

// Floored days since 1970 and the units within that day.
struct DayAndRest {
  int64_t days, rest;
};
template <int64_t kPerDay>
DayAndRest split_day(int64_t v) {
  DayAndRest d{v / kPerDay, v % kPerDay};
  if (d.rest < 0) {
    d.rest += kPerDay;
    d.days -= 1;
  }
  return d;
}

// A datetime64 value as its element would convert alone: NaT is absent, and the time is cut to
// whole microseconds. The unit is a constant of each instance, so its divisions become
// multiplications.
template <int64_t kPerSecond>
void time_from_units(int64_t v, OptTime& out) {
  constexpr int64_t kNanosPerUnit = 1000000000 / kPerSecond;
  if (v == kNotATime) return;  // absent, as `out` is
  DayAndRest d = split_day<kPerSecond * 86400>(v);
  int64_t sub = d.rest % kPerSecond * kNanosPerUnit;
  out.emplace(UtcDateTime{d.days, uint32_t(d.rest / kPerSecond), uint32_t(sub / 1000 * 1000)});
}

// One time column as the zip reads it over a run of bars, bar by bar: its kind is fixed for the
// whole column, so the choice below always goes the same way. Raw values lie one after the
// other from `raw`.
class TimeReader {
 public:
  TimeReader() = default;
  explicit TimeReader(const OptTime* times) : kind_(Kind::Converted), times_(times) {}
  TimeReader(const char* raw, int64_t units_per_second)
      : kind_(units_per_second == 1000000000 ? Kind::Nanos
              : units_per_second == 1000000  ? Kind::Micros
              : units_per_second == 1000     ? Kind::Millis
                                             : Kind::Seconds),
        raw_(raw) {}

  // Sets `out` to time i of the run, in place: no optional is made and copied per bar.
  void read_into(size_t i, OptTime& out) const {
    switch (kind_) {
      case Kind::Absent:
        return;
      case Kind::Converted:
        out = times_[i];
        return;
      case Kind::Nanos:
        return time_from_units<1000000000>(raw_at(raw_, 8, i), out);
      case Kind::Micros:
        return time_from_units<1000000>(raw_at(raw_, 8, i), out);
      case Kind::Millis:
        return time_from_units<1000>(raw_at(raw_, 8, i), out);
      case Kind::Seconds:
        return time_from_units<1>(raw_at(raw_, 8, i), out);
    }
  }

 private:
  enum class Kind { Absent, Converted, Nanos, Micros, Millis, Seconds };
  Kind kind_ = Kind::Absent;
  const OptTime* times_ = nullptr;
  const char* raw_ = nullptr;
};

// The values of the columns for one run of bars, from bar `first` on: each column's values
// from the run's first, or none for an absent column. Values in the block are read from
// `lifted`, where they were copied out before the run's bars are written over them.
struct RunColumns {
  TimeReader open_time, close_time;
  const char* prices[5] = {};  // open, high, low, close, volume: doubles, one after the other
};

using LiftedRun = char[7][BarBlock::kRun * 8];

const char* float_run(const std::optional<FloatColumn>& c, size_t k, size_t first,
                      const LiftedRun* lifted) {
  if (!c) return nullptr;
  if (const auto* values = std::get_if<std::span<const double>>(&*c)) {
    return reinterpret_cast<const char*>(values->data() + first);
  }
  return (*lifted)[k];
}

TimeReader time_run(const std::optional<TimeColumn>& c, size_t k, size_t first,
                    const LiftedRun* lifted) {
  if (!c) return {};
  if (const auto* times = std::get_if<std::span<const OptTime>>(&*c)) {
    return TimeReader(times->data() + first);
  }
  return TimeReader((*lifted)[k], std::get<Datetime64Column>(*c).units_per_second);
}

// `lifted` is null where no column is in the block.
RunColumns run_columns(const OhlcvColumns& c, size_t first, const LiftedRun* lifted) {
  RunColumns run;
  run.open_time = time_run(c.open_time, 0, first, lifted);
  run.close_time = time_run(c.close_time, 1, first, lifted);
  const std::optional<FloatColumn>* prices[5] = {&c.open, &c.high, &c.low, &c.close, &c.volume};
  for (size_t p = 0; p < 5; ++p) run.prices[p] = float_run(*prices[p], 2 + p, first, lifted);
  return run;
}

// The fields of bar i of the run that its columns give; `b` holds a blank bar.
void fill_fields(OhlcvBar& b, const RunColumns& run, size_t i) {
  run.open_time.read_into(i, b.open_time);
  run.close_time.read_into(i, b.close_time);
  double* fields[5] = {&b.open, &b.high, &b.low, &b.close, &b.volume};
  for (size_t p = 0; p < 5; ++p) {
    if (run.prices[p]) std::memcpy(fields[p], run.prices[p] + i * 8, 8);
  }
}

// Whether the column's values are in the block.
bool in_block(const std::optional<FloatColumn>& c) {
  return c && std::holds_alternative<ArrayColumn>(*c) && std::get<ArrayColumn>(*c).in_block;
}
bool in_block(const std::optional<TimeColumn>& c) {
  return c && std::holds_alternative<Datetime64Column>(*c) &&
         std::get<Datetime64Column>(*c).array.in_block;
}

size_t size_of(const TimeColumn& c) {
  if (const auto* times = std::get_if<std::span<const OptTime>>(&c)) return times->size();
  return std::get<Datetime64Column>(c).array.size;
}
size_t size_of(const FloatColumn& c) {
  if (const auto* values = std::get_if<std::span<const double>>(&c)) return values->size();
  return std::get<ArrayColumn>(c).size;
}

template <int64_t kPerSecond>
bool days_in_range(int64_t low, int64_t high) {
  return split_day<kPerSecond * 86400>(low).days >= first_day() &&
         split_day<kPerSecond * 86400>(high).days <= last_day();
}

void write_raw(char* column, size_t i, const auto& value) {
  std::memcpy(column + i * sizeof value, &value, sizeof value);
}

// Writes times as microseconds since 1970, noting whether any is present.
class MicrosWriter {
 public:
  explicit MicrosWriter(char* column) : column_(column) {}
  // False for a time no `datetime` holds: outside the years 1 to 9999, or in a leap second.
  bool write(size_t i, const OptTime& t) {
    if (!t) {
      write_raw(column_, i, kNotATime);
      return true;
    }
    if (t->days < first_ || t->days > last_ || t->nanos >= 1000000000) return false;
    write_raw(column_, i, t->days * 86400000000 + int64_t(t->seconds) * 1000000 + t->nanos / 1000);
    present_ = true;
    return true;
  }
  bool present() const { return present_; }

 private:
  char* column_;
  int64_t first_ = first_day(), last_ = last_day();
  bool present_ = false;
};

}  // namespace

std::optional<TimesPresent> write_raw_columns(std::span<const OhlcvBar> bars,
                                              const RawColumnsOut& columns) {
  if (bars.size() != columns.size) return std::nullopt;
  // A copy the writes through char* cannot alias, so its pointers stay in registers.
  const RawColumnsOut out = columns;
  MicrosWriter open_time(out.open_time), close_time(out.close_time);
  for (size_t i = 0; i < bars.size(); ++i) {
    const OhlcvBar& b = bars[i];
    if (!open_time.write(i, b.open_time) || !close_time.write(i, b.close_time)) {
      return std::nullopt;
    }
    write_raw(out.open, i, b.open);
    write_raw(out.high, i, b.high);
    write_raw(out.low, i, b.low);
    write_raw(out.close, i, b.close);
    write_raw(out.volume, i, b.volume);
  }
  return TimesPresent{open_time.present(), close_time.present()};
}

bool datetime64_in_range(const char* data, std::ptrdiff_t stride, size_t size,
                         int64_t units_per_second) {
  // "Not a time" is the lowest value, so it never raises the high; the low skips it. Without
  // branches the loop runs at the speed of reading the column.
  int64_t low = INT64_MAX, high = kNotATime;
  for (size_t i = 0; i < size; ++i) {
    int64_t v = raw_at(data, stride, i);
    high = std::max(high, v);
    low = std::min(low, v == kNotATime ? INT64_MAX : v);
  }
  if (high == kNotATime) return true;  // no time at all
  switch (units_per_second) {
    case 1000000000:
      return days_in_range<1000000000>(low, high);
    case 1000000:
      return days_in_range<1000000>(low, high);
    case 1000:
      return days_in_range<1000>(low, high);
    default:
      return days_in_range<1>(low, high);
  }
}

void BarBlock::copy_column(size_t k, const char* data, std::ptrdiff_t stride) {
  for (size_t first = 0; first < size(); first += kRun) {
    char* to = slot(k, first);
    const char* from = data + std::ptrdiff_t(first) * stride;
    const size_t count = run_size(first);
    if (stride == 8) {
      std::memcpy(to, from, count * 8);
    } else {
      for (size_t i = 0; i < count; ++i) {
        std::memcpy(to + i * 8, from + std::ptrdiff_t(i) * stride, 8);
      }
    }
  }
}

size_t BarBlock::offset(size_t k, size_t first) const {
  return first * sizeof(OhlcvBar) + k * 8 * run_size(first);
}

char* BarBlock::slot(size_t k, size_t first) {
  return reinterpret_cast<char*>(bars_.data()) + offset(k, first);
}

const char* BarBlock::run_values(size_t k, size_t first) const {
  return reinterpret_cast<const char*>(bars_.data()) + offset(k, first);
}

std::vector<OhlcvBar> zip_ohlcv_bars(const OhlcvColumns& c) {
  std::optional<size_t> count;
  auto check = [&](const auto& column, const char* name) {
    if (!column) return;
    size_t size = size_of(*column);
    if (!count) {
      count = size;
    } else if (size != *count) {
      fail(std::string("column `") + name + "` has " + std::to_string(size) +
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

  const size_t n = count.value_or(0);
  const OhlcvBar blank;
  if (!c.block) {
    // Each bar starts as a copy of a blank one and takes its fields where it lies: no zeroing
    // pass (as `emplace_back()` would make) and no bar built aside and copied in.
    std::vector<OhlcvBar> bars;
    bars.reserve(n);
    const RunColumns run = run_columns(c, 0, nullptr);
    for (size_t i = 0; i < n; ++i) fill_fields(bars.emplace_back(blank), run, i);
    return bars;
  }
  // Every present column has the block's length here. Run by run, the values in the block are
  // lifted out first, then the run's bars are written over them.
  const bool lift[7] = {in_block(c.open_time), in_block(c.close_time), in_block(c.open),
                        in_block(c.high),      in_block(c.low),        in_block(c.close),
                        in_block(c.volume)};
  BarBlock& block = *c.block;
  std::vector<OhlcvBar>& bars = block.bars();
  LiftedRun lifted;
  for (size_t first = 0; first < n; first += BarBlock::kRun) {
    const size_t count = block.run_size(first);
    for (size_t k = 0; k < 7; ++k) {
      if (lift[k]) std::memcpy(lifted[k], block.run_values(k, first), count * 8);
    }
    const RunColumns run = run_columns(c, first, &lifted);
    for (size_t i = 0; i < count; ++i) {
      bars[first + i] = blank;  // over the values lifted out
      fill_fields(bars[first + i], run, i);
    }
  }
  return std::move(bars);
}

}  // namespace vurek
