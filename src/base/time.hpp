// UTC date-times with nanosecond fields, proleptic Gregorian calendar, and signed durations.
#pragma once
#include <compare>
#include <cstdint>
#include <optional>
#include <string>

namespace vurek {

struct CivilDate {
  int64_t year;
  unsigned month;  // 1..12
  unsigned day;    // 1..31
};

int64_t days_from_civil(int64_t year, unsigned month, unsigned day);
CivilDate civil_from_days(int64_t days);
// 0 = Monday ... 6 = Sunday.
unsigned weekday_from_days(int64_t days);

struct UtcDateTime {
  int64_t days = 0;      // days since 1970-01-01
  uint32_t seconds = 0;  // seconds since midnight, 0..86399
  uint32_t nanos = 0;    // within the second; 1e9 and above inside a leap second

  auto operator<=>(const UtcDateTime&) const = default;

  static UtcDateTime from_fields(int64_t year, unsigned month, unsigned day, unsigned hour,
                                 unsigned minute, unsigned second, uint32_t nanos);
  // Whole milliseconds since the epoch, rounded towards negative infinity.
  int64_t millis() const;
  // ISO form with a fraction of 0, 3, 6 or 9 digits, e.g. 2024-01-02T03:04:05.250Z.
  std::string iso() const;
};

// An optional UTC date-time in the 16 bytes of the date-time itself: bars hold two and are stored
// by the million, so the flag std::optional adds (and its padding) would make every bar 16 bytes
// larger. An absent time is a day no date-time has, before every present one, so the plain
// comparisons order it as std::optional does: absent first, and equal only to absent.
class OptTime {
 public:
  constexpr OptTime() = default;
  constexpr OptTime(std::nullopt_t) {}
  constexpr OptTime(const UtcDateTime& t) : t_(t) {}
  constexpr OptTime(const std::optional<UtcDateTime>& t) {
    if (t) t_ = *t;
  }
  constexpr operator std::optional<UtcDateTime>() const {
    return has_value() ? std::optional<UtcDateTime>(t_) : std::nullopt;
  }

  constexpr bool has_value() const { return t_.days != kAbsentDay; }
  constexpr explicit operator bool() const { return has_value(); }
  constexpr const UtcDateTime& operator*() const { return t_; }
  constexpr const UtcDateTime* operator->() const { return &t_; }
  constexpr void emplace(const UtcDateTime& t) { t_ = t; }

  constexpr auto operator<=>(const OptTime&) const = default;

 private:
  static constexpr int64_t kAbsentDay = INT64_MIN;
  UtcDateTime t_{kAbsentDay, 0, 0};
};

// A signed duration: whole seconds (floor) and the nanoseconds above them.
struct Duration {
  int64_t seconds = 0;
  uint32_t nanos = 0;  // 0..999999999
  auto operator<=>(const Duration&) const = default;
};

}  // namespace vurek
