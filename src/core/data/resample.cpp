/*
 * Merges the bars of a store into coarser bars. `resample_store` reads the source under its lock
 * and picks one grouping: a fixed count of bars for Ticks and Ranges, UTC calendar buckets when
 * `align_utc` is set, or otherwise windows that start at the bar opening them. Each grouping folds
 * bars into the group's first bar with `OhlcvBar::merge`, and the groups are then checked to lie
 * within years 1 to 9999 before a new store is made with the requested timeframe. The helpers
 * compute days and seconds in 128 bits with floor division, so times before 1970 fall into the
 * right bucket, and they fail instead of making a date outside the admitted span.
 */
#include "core/data/resample.hpp"

#include "base/failure.hpp"

namespace vurek {

namespace {

using Unit = Timeframe::Unit;
using i128 = __int128;

// The span of dates the library's date arithmetic admits.
const int64_t kMinDays = days_from_civil(-262143, 1, 1);
// `kMinYear` and `kMaxYear` are the same bounds as these two day counts, used where a year is
// checked before it is turned into days.
const int64_t kMaxDays = days_from_civil(262142, 12, 31);
constexpr int64_t kMinYear = -262143;
constexpr int64_t kMaxYear = 262142;
// The origin of week buckets: weeks are counted from this Monday.
constexpr int64_t kMonday19700105 = 4;  // days from 1970-01-01

// The remainder in [0, n) even for a negative `a`: floor_mod(-3, 5) is 2, where C++ `%` gives -3.
i128 floor_mod(i128 a, uint64_t n) {
  i128 r = a % i128(n);
  return r < 0 ? r + i128(n) : r;
}

// Rounds toward negative infinity: floor_div(-1, 86400) is -1, where `/` gives 0.
i128 floor_div(i128 a, i128 b) {
  i128 q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

bool day_in_range(i128 days) { return days >= kMinDays && days <= kMaxDays; }

// `t` moved by whole seconds, or none outside the date range.
std::optional<UtcDateTime> add_seconds(const UtcDateTime& t, i128 seconds) {
  // Seconds since the epoch day; a time 100 s into day -1 is -86300 s, which floor division maps
  // back to day -1 and second 100.
  i128 total = i128(t.days) * 86400 + t.seconds + seconds;
  i128 days = floor_div(total, 86400);
  if (!day_in_range(days)) return std::nullopt;
  // Nanoseconds are carried over unchanged.
  return UtcDateTime{int64_t(days), uint32_t(total - days * 86400), t.nanos};
}

UtcDateTime midnight(i128 days) {
  if (!day_in_range(days)) fail("bucket key is out of the date-time range");
  return UtcDateTime{int64_t(days), 0, 0};
}

UtcDateTime bucket_key(const UtcDateTime& t, Unit unit, uint64_t n) {
  // An Unknown unit keys each bar by its own open time, so only bars with equal open times share a
  // group.
  if (unit == Unit::Unknown) return t;
  if (n == 0) fail("attempt to calculate the remainder with a divisor of zero");
  const unsigned hour = t.seconds / 3600, minute = t.seconds / 60 % 60, second = t.seconds % 60;
  switch (unit) {
    case Unit::Years: {
      i128 year = civil_from_days(t.days).year;
      // Year buckets are aligned to 1970: with n = 5, the year 1983 keys to 1983 - 3 = 1980, and
      // 1968 keys to 1968 - 3 = 1965.
      i128 key = year - floor_mod(year - 1970, n);
      if (key < kMinYear || key > kMaxYear) fail("bucket key is out of the date-time range");
      return midnight(days_from_civil(int64_t(key), 1, 1));
    }
    case Unit::Months: {
      CivilDate d = civil_from_days(t.days);
      // Months since January 1970: with n = 3, November 1969 is -2, floor_mod(-2, 3) = 1 gives key
      // -3, and that is year 1969, month 10.
      i128 months = 12 * (i128(d.year) - 1970) + (d.month - 1);
      i128 key = months - floor_mod(months, n);
      i128 year = 1970 + floor_div(key, 12);
      if (year < kMinYear || year > kMaxYear) fail("bucket key is out of the date-time range");
      return midnight(days_from_civil(int64_t(year), unsigned(floor_mod(key, 12)) + 1, 1));
    }
    case Unit::Weeks: {
      // Steps back to the start of the week by the weekday count.
      i128 monday = i128(t.days) - weekday_from_days(t.days);
      i128 weeks = (monday - kMonday19700105) / 7;  // exact: both are Mondays
      // With n = 2, day 11 is one week after the origin, so it keys to day 11 - 7 = 4.
      return midnight(monday - 7 * floor_mod(weeks, n));
    }
    case Unit::Days:
      // Day buckets count from day 0 of the epoch: with n = 7, day 10 keys to day 7.
      return midnight(i128(t.days) - floor_mod(t.days, n));
    case Unit::Hours:
      // Hour, minute and second buckets restart at each day, hour or minute: with n = 5, hour 23
      // keys to 20. Sub-second parts are dropped.
      return {t.days, unsigned(hour - floor_mod(hour, n)) * 3600, 0};
    case Unit::Minutes:
      return {t.days, hour * 3600 + unsigned(minute - floor_mod(minute, n)) * 60, 0};
    case Unit::Seconds:
      return {t.days, hour * 3600 + minute * 60 + unsigned(second - floor_mod(second, n)), 0};
    default:
      // Units with no calendar bucket fail here.
      fail("no calendar bucket for " + Timeframe::of(unit, n).debug_text());
  }
}

// Every time of a result must read back as an interpreter datetime (years 1 to 9999), or each
// getter of the new store would fail on it.
void check_datetime_range(const std::vector<OhlcvBar>& groups) {
  // Bounds computed once, on the first call.
  static const int64_t first_day = days_from_civil(1, 1, 1);
  static const int64_t last_day = days_from_civil(9999, 12, 31);
  for (const OhlcvBar& b : groups) {
    for (const OptTime* t : {&b.open_time, &b.close_time}) {
      // Absent times are skipped; only present ones must lie inside the range.
      if (*t && ((*t)->days < first_day || (*t)->days > last_day)) {
        fail("resampled time " + (*t)->iso() +
             " lies outside the datetime range (years 1 to 9999)");
      }
    }
  }
}

}  // namespace

std::vector<OhlcvBar> resample_by_count(const std::vector<OhlcvBar>& bars, uint64_t n) {
  // n = 0 returns the bars as they are.
  if (n == 0) return bars;
  std::vector<OhlcvBar> out;
  out.reserve(bars.size() / n + 1);
  OhlcvBar group;
  uint64_t in_group = 0;
  for (const OhlcvBar& bar : bars) {
    // The first bar of a group starts it and later ones merge into it: with n = 3, 7 bars give
    // groups of 3, 3 and 1.
    group = in_group == 0 ? bar : group.merge(bar);
    if (++in_group == n) {
      out.push_back(group);
      in_group = 0;
    }
  }
  if (in_group > 0) out.push_back(group);
  return out;
}

std::vector<OhlcvBar> resample_by_duration(const std::vector<OhlcvBar>& bars, Duration dur) {
  std::vector<OhlcvBar> out;
  // An empty input gives no groups; otherwise the loop below needs bars[0].
  if (bars.empty()) return out;
  auto open_time = [](const OhlcvBar& b) {
    if (!b.open_time) fail("Bar must have an open time");
    return *b.open_time;
  };
  OhlcvBar group = bars[0];
  UtcDateTime t0 = open_time(bars[0]);
  for (size_t i = 1; i < bars.size(); ++i) {
    const OhlcvBar& bar = bars[i];
    UtcDateTime t = open_time(bar);
    // Timeframe durations are whole seconds.
    std::optional<UtcDateTime> end = add_seconds(t0, dur.seconds);
    // A window end past the admitted date span fails the whole resample.
    if (!end) fail("date-time addition overflowed: window start + duration is out of range");
    // With a one-hour duration, bars at 10:00 and 10:30 share a window; one at 11:00 is not before
    // the end and opens the next.
    if (t < *end) {
      group = group.merge(bar);  // also a bar earlier than t0; t0 stays
    } else {
      out.push_back(group);
      group = bar;
      t0 = t;
    }
  }
  // The last open group is always kept.
  out.push_back(group);
  return out;
}

OhlcvBar bar_close_time(OhlcvBar group, Unit unit, uint64_t n) {
  i128 seconds;
  if (unit == Unit::Days) {
    // Only day and hour buckets get a close time of key + n units: an hour group keyed at 08:00
    // with n = 4 closes at 12:00.
    seconds = i128(n) * 86400;
  } else if (unit == Unit::Hours) {
    seconds = i128(n) * 3600;
  } else {
    return group;
  }
  std::optional<UtcDateTime> close =
      group.open_time ? add_seconds(*group.open_time, seconds) : std::nullopt;
  // A group without an open time, or whose close lies outside the span, fails.
  if (!close) fail("close time is out of the date-time range");
  group.close_time = close;
  return group;
}

std::vector<OhlcvBar> resample_calendar_aligned(const std::vector<OhlcvBar>& bars, Unit unit,
                                                uint64_t n) {
  std::vector<OhlcvBar> out;
  std::optional<OhlcvBar> group;
  // Only read once `group` is set, which also sets it.
  UtcDateTime group_key;
  for (const OhlcvBar& bar : bars) {
    if (!bar.open_time) fail("missing value: a bar has no open time");
    UtcDateTime key = bucket_key(*bar.open_time, unit, n);
    // Groups are runs: a bar whose key matches an earlier group that another key has since
    // interrupted starts a new group.
    if (!group || key != group_key) {
      if (group) out.push_back(bar_close_time(*group, unit, n));
      group = bar;
      // The group opens at its bucket key rather than at its first bar's time.
      group->open_time = key;
      group_key = key;
    } else {
      group = group->merge(bar);
    }
  }
  if (group) out.push_back(bar_close_time(*group, unit, n));
  return out;
}

ArcOhlcv resample_store(const ArcOhlcv& source, const Timeframe& timeframe, bool align_utc) {
  std::vector<OhlcvBar> groups = source.read([&](const Ohlcv& o) {
    // Count-based units group by count even when `align_utc` is set.
    if (timeframe.unit == Unit::Ticks || timeframe.unit == Unit::Ranges) {
      return resample_by_count(o.bars, timeframe.count);
    }
    if (align_utc) return resample_calendar_aligned(o.bars, timeframe.unit, timeframe.count);
    // Unknown fails only here; with `align_utc` it groups by equal open times instead.
    if (timeframe.unit == Unit::Unknown) fail("Unknown timeframe cannot be resampled by duration");
    return resample_by_duration(o.bars, timeframe.duration());
  });
  // Checked after the read lock has been released.
  check_datetime_range(groups);
  return ArcOhlcv(std::move(groups), timeframe);
}

}  // namespace vurek
