/*
 * Builds the notes of the sanity check: store-wide notes for an empty store and for volume that is
 * NaN in every bar, then for each bar the time-order and NaN checks against itself and its
 * predecessor, joined into one line per bar that has problems.
 */
#include "core/data/sanity.hpp"

#include <cmath>

namespace vurek {

namespace {

// An absent time prints as None, a present one as Some(...) around its ISO text.
std::string time_text(const OptTime& t) { return t ? "Some(" + t->iso() + ")" : "None"; }

}  // namespace

std::vector<std::string> sanity_messages(const std::vector<OhlcvBar>& bars) {
  std::vector<std::string> out;
  if (bars.empty()) out.push_back("ohlcv is empty");
  bool has_volume = false;
  for (const OhlcvBar& b : bars) {
    // A single bar with a volume is enough to treat the store as having volume.
    if (!std::isnan(b.volume)) {
      has_volume = true;
      break;
    }
  }
  // An empty store gets this note too, after "ohlcv is empty".
  if (!has_volume) out.push_back("ohlcv volume is all NaN");

  // Times compare as optionals: an absent time is earlier than every present one.
  std::vector<const char*> problems;
  for (size_t i = 0; i < bars.size(); ++i) {
    const OhlcvBar& bar = bars[i];
    problems.clear();
    // Two absent times compare equal, so a bar with neither time is flagged here.
    if (bar.close_time <= bar.open_time) problems.push_back("close_time <= open_time");
    if (i > 0) {
      const OhlcvBar& prev = bars[i - 1];
      if (bar.open_time < prev.close_time) problems.push_back("open_time < prev_bar.close_time");
      if (bar.close_time <= prev.close_time)
        problems.push_back("close_time <= prev_bar.close_time");
      if (bar.open_time <= prev.open_time) problems.push_back("open_time <= prev_bar.open_time");
    }
    if (std::isnan(bar.open)) problems.push_back("open is NaN");
    if (std::isnan(bar.high)) problems.push_back("high is NaN");
    if (std::isnan(bar.low)) problems.push_back("low is NaN");
    if (std::isnan(bar.close)) problems.push_back("close is NaN");
    // Missing volume is flagged per bar only when some other bar has one; otherwise the store-wide
    // note covers it.
    if (has_volume && std::isnan(bar.volume)) problems.push_back("volume is NaN");
    if (problems.empty()) continue;
    // A line reads like "bar[3 | None | None]: close_time <= open_time, open is NaN".
    std::string text = "bar[" + std::to_string(i) + " | " + time_text(bar.open_time) + " | " +
                       time_text(bar.close_time) + "]: ";
    for (size_t k = 0; k < problems.size(); ++k) {
      if (k > 0) text += ", ";
      text += problems[k];
    }
    out.push_back(std::move(text));
  }
  return out;
}

}  // namespace vurek
