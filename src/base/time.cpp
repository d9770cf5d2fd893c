/*
 * Converts between day counts since 1970-01-01 and proleptic Gregorian dates, finds weekdays, and
 * builds and formats UtcDateTime values. from_fields and iso rest on days_from_civil and
 * civil_from_days, which invert each other. millis and iso read the three UtcDateTime fields as
 * they are, without normalising them.
 */
#include "base/time.hpp"

#include <cstdio>

namespace vurek {

// Days from civil and back, after the well-known era-based algorithms (400-year cycles).
int64_t days_from_civil(int64_t y, unsigned m, unsigned d) {
  // Years are counted from March so that the leap day falls last, and January and February belong
  // to the year before. Tracing 1970-01-01: y becomes 1969, era 4, yoe 369, doy 306, doe 135080,
  // and 4 * 146097 + 135080 - 719468 = 0.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

CivilDate civil_from_days(int64_t z) {
  // Adding 719468 moves the origin to 0000-03-01. The era is floored for negative counts so that
  // doe stays in 0..146096.
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const unsigned d = unsigned(doy - (153 * mp + 2) / 5 + 1);
  const unsigned m = unsigned(mp < 10 ? mp + 3 : mp - 9);
  return {yoe + era * 400 + (m <= 2), m, d};
}

unsigned weekday_from_days(int64_t days) {
  // 1970-01-01 was a Thursday (3 when Monday is 0).
  int64_t w = (days + 3) % 7;
  // The % operator truncates towards zero, so days before -3 give a negative remainder, which is
  // lifted by 7: day -4, 1969-12-28, gives 6, Sunday.
  return unsigned(w < 0 ? w + 7 : w);
}

UtcDateTime UtcDateTime::from_fields(int64_t year, unsigned month, unsigned day, unsigned hour,
                                     unsigned minute, unsigned second, uint32_t nanos) {
  return {days_from_civil(year, month, day), hour * 3600 + minute * 60 + second, nanos};
}

int64_t UtcDateTime::millis() const {
  // days is floored and the other fields are never negative, so the sum floors too. Inside a leap
  // second, nanos / 1000000 adds 1000 or more.
  return days * 86400000 + int64_t(seconds) * 1000 + int64_t(nanos / 1000000);
}

std::string UtcDateTime::iso() const {
  CivilDate date = civil_from_days(days);
  char buf[80];
  int n;
  if (date.year >= 0 && date.year <= 9999) {
    n = std::snprintf(buf, sizeof buf, "%04lld", (long long)date.year);
  } else {
    // Years outside 0..9999 get a sign and at least four digits, such as "+10000" or "-0001".
    n = std::snprintf(buf, sizeof buf, "%+05lld", (long long)date.year);
  }
  unsigned second = seconds % 60;
  uint32_t frac = nanos;
  if (frac >= 1000000000) {  // inside a leap second
    second = 60;
    frac -= 1000000000;
  }
  n += std::snprintf(buf + n, sizeof buf - n, "-%02u-%02uT%02u:%02u:%02u", date.month, date.day,
                     seconds / 3600, seconds / 60 % 60, second);
  // The fraction takes the fewest of 3, 6 or 9 digits that hold it exactly: 250000000 gives ".250"
  // and 250000 gives ".000250".
  if (frac != 0) {
    if (frac % 1000000 == 0) {
      n += std::snprintf(buf + n, sizeof buf - n, ".%03u", frac / 1000000);
    } else if (frac % 1000 == 0) {
      n += std::snprintf(buf + n, sizeof buf - n, ".%06u", frac / 1000);
    } else {
      n += std::snprintf(buf + n, sizeof buf - n, ".%09u", frac);
    }
  }
  std::snprintf(buf + n, sizeof buf - n, "Z");
  return buf;
}

}  // namespace vurek
