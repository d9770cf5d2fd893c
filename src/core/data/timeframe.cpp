#include "core/data/timeframe.hpp"

#include "base/failure.hpp"

namespace vurek {

namespace {

struct UnitInfo {
  const char* name;
  char letter;
  int64_t seconds;           // length of one unit, 0 when it has none
  const char* built_in;      // the unit its duration is counted in
  int64_t built_in_seconds;  // the length of that unit
};

constexpr UnitInfo kUnits[] = {
    {"Years", 'Y', 31536000, "days", 86400}, {"Months", 'M', 2592000, "days", 86400},
    {"Weeks", 'W', 604800, "weeks", 604800}, {"Days", 'D', 86400, "days", 86400},
    {"Hours", 'h', 3600, "hours", 3600},     {"Minutes", 'm', 60, "minutes", 60},
    {"Seconds", 's', 1, "seconds", 1},       {"Ticks", 'T', 0, nullptr, 0},
    {"Ranges", 'R', 0, nullptr, 0},
};

// The widest duration the date-time facility holds: (2^63 - 1) milliseconds.
constexpr int64_t kMaxDurationSeconds = 9223372036854775;

const UnitInfo& info(Timeframe::Unit u) { return kUnits[size_t(u)]; }

}  // namespace

Timeframe Timeframe::parse(std::string_view text) {
  if (text.empty() || text == "?") return unknown();
  std::string digits, rest;
  for (char c : text) {
    // A non-ASCII byte is either numeric (not an ASCII digit) or part of the unit (not a
    // letter): both make the text unparseable.
    if (static_cast<unsigned char>(c) >= 0x80) return unknown();
    (c >= '0' && c <= '9' ? digits : rest) += c;
  }
  if (digits.empty() || rest.size() != 1) return unknown();
  uint64_t count = 0;
  for (char c : digits) {
    unsigned d = unsigned(c - '0');
    if (count > (UINT64_MAX - d) / 10) return unknown();
    count = count * 10 + d;
  }
  for (size_t u = 0; u < std::size(kUnits); ++u) {
    if (kUnits[u].letter == rest[0]) return of(Unit(u), count);
  }
  return unknown();
}

Timeframe Timeframe::from_seconds(int64_t s) {
  for (size_t u = 0; u <= size_t(Unit::Seconds); ++u) {
    if (s / kUnits[u].seconds != 0) return of(Unit(u), uint64_t(s / kUnits[u].seconds));
  }
  return of(Unit::Seconds, uint64_t(s));
}

Duration Timeframe::duration() const {
  const UnitInfo& i = info(unit);
  unsigned __int128 seconds = (unsigned __int128)count * uint64_t(i.seconds);
  if (seconds > (unsigned __int128)kMaxDurationSeconds) {
    unsigned __int128 in_unit = seconds / uint64_t(i.built_in_seconds);
    std::string amount;
    do {
      amount.insert(amount.begin(), char('0' + int(in_unit % 10)));
      in_unit /= 10;
    } while (in_unit != 0);
    fail("duration of " + amount + " " + i.built_in + " is out of bounds");
  }
  return {int64_t(seconds), 0};
}

std::string Timeframe::text() const {
  if (unit == Unit::Unknown) return "?";
  return std::to_string(count) + info(unit).letter;
}

std::string Timeframe::debug_text() const {
  if (unit == Unit::Unknown) return "Unknown";
  return std::string(info(unit).name) + "(" + std::to_string(count) + ")";
}

}  // namespace vurek
