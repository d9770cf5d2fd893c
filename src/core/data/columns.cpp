#include "core/data/columns.hpp"

#include <algorithm>
#include <cstring>
#include <string>

#include "base/failure.hpp"
#include "base/time.hpp"

namespace vurek {

namespace {

int64_t raw_at(const Datetime64Column& c, size_t i) {
  int64_t v;
  std::memcpy(&v, c.data + std::ptrdiff_t(i) * c.stride, sizeof v);  // may be unaligned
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

// One time column as the zip reads it, bar by bar: its kind is fixed for the whole column, so
// the choice below always goes the same way.
class TimeReader {
 public:
  explicit TimeReader(const std::optional<TimeColumn>& column) {
    if (!column) return;
    if (const auto* times = std::get_if<std::span<const OptTime>>(&*column)) {
      kind_ = Kind::Converted;
      times_ = *times;
      return;
    }
    raw_ = std::get<Datetime64Column>(*column);
    kind_ = raw_.units_per_second == 1000000000 ? Kind::Nanos
            : raw_.units_per_second == 1000000  ? Kind::Micros
            : raw_.units_per_second == 1000     ? Kind::Millis
                                                : Kind::Seconds;
  }

  // Sets `out` to time i, in place: no optional is made and copied per bar.
  void read_into(size_t i, OptTime& out) const {
    switch (kind_) {
      case Kind::Absent:
        return;
      case Kind::Converted:
        out = times_[i];
        return;
      case Kind::Nanos:
        return time_from_units<1000000000>(raw_at(raw_, i), out);
      case Kind::Micros:
        return time_from_units<1000000>(raw_at(raw_, i), out);
      case Kind::Millis:
        return time_from_units<1000>(raw_at(raw_, i), out);
      case Kind::Seconds:
        return time_from_units<1>(raw_at(raw_, i), out);
    }
  }

 private:
  enum class Kind { Absent, Converted, Nanos, Micros, Millis, Seconds };
  Kind kind_ = Kind::Absent;
  std::span<const OptTime> times_;
  Datetime64Column raw_;
};

size_t size_of(const TimeColumn& c) {
  if (const auto* times = std::get_if<std::span<const OptTime>>(&c)) return times->size();
  return std::get<Datetime64Column>(c).size;
}
size_t size_of(std::span<const double> c) { return c.size(); }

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

bool datetime64_in_range(const Datetime64Column& c) {
  // "Not a time" is the lowest value, so it never raises the high; the low skips it. Without
  // branches the loop runs at the speed of reading the column.
  int64_t low = INT64_MAX, high = kNotATime;
  for (size_t i = 0; i < c.size; ++i) {
    int64_t v = raw_at(c, i);
    high = std::max(high, v);
    low = std::min(low, v == kNotATime ? INT64_MAX : v);
  }
  if (high == kNotATime) return true;  // no time at all
  switch (c.units_per_second) {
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

  size_t n = count.value_or(0);
  std::vector<OhlcvBar> bars;
  bars.reserve(n);
  // Raw times are converted on the way, with no vector of converted times in between.
  const TimeReader open_time(c.open_time), close_time(c.close_time);
  // Each bar starts as a copy of a blank one and takes its fields where it lies: no zeroing
  // pass (as `emplace_back()` would make) and no bar built aside and copied in.
  const OhlcvBar blank;
  for (size_t i = 0; i < n; ++i) {
    OhlcvBar& b = bars.emplace_back(blank);
    open_time.read_into(i, b.open_time);
    close_time.read_into(i, b.close_time);
    if (c.open) b.open = (*c.open)[i];
    if (c.high) b.high = (*c.high)[i];
    if (c.low) b.low = (*c.low)[i];
    if (c.close) b.close = (*c.close)[i];
    if (c.volume) b.volume = (*c.volume)[i];
  }
  return bars;
}

}  // namespace vurek
