// Offsets of the highest and lowest of the newest `length` values of a history: 0 for the newest
// value, -k for the value k steps back; none while the warm-up lasts.
//
// The result is that of a plain scan from the newest value back over the window: a na newest
// value gives 0, older na values are skipped, and among equal extremes the oldest wins. Lengths
// of 0 or less compare only the previous value with the newest one; a length of 1 gives 0.
//
// Instead of scanning the whole window on every call, the state keeps the position of the
// window's extreme (the oldest of the equal extremes among the values that are not na) and
// scans again only when that position leaves the window, when the length differs from the
// previous call's, or when the history did not grow by exactly one element since then. The
// history must be the same one on every call with a state, and its elements other than the
// newest must not change after a call has read them (histories only grow).
#pragma once
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "runtime/series.hpp"

namespace vurek {

struct ExtremumOffsetState {
  bool strict = true;     // while true, a call returns none until `length` calls were made
  int64_t bars_seen = 0;  // calls made with this state, na values included

  // The tracked extreme: valid when `tracked_length` is 2 or more. `best_index` is the index
  // (oldest first) of the extreme in the history of `tracked_size` elements, or kNoBest when
  // every value in the window was na.
  static constexpr size_t kNoBest = ~size_t(0);
  int64_t tracked_length = 0;
  size_t tracked_size = 0;
  size_t best_index = kNoBest;
};

namespace detail {

// x takes the place of the best value: ties go to the offset visited last (the older one).
template <bool Highest>
inline bool at_least_as_extreme(double x, double best) {
  if constexpr (Highest) {
    return x >= best;
  } else {
    return x <= best;
  }
}
// x is strictly beyond the best value, so a newer x replaces an older best.
template <bool Highest>
inline bool beyond(double x, double best) {
  if constexpr (Highest) {
    return x > best;
  } else {
    return x < best;
  }
}

template <bool Highest>
inline std::optional<int64_t> extremum_offset(ExtremumOffsetState& state,
                                              std::span<const double> values, int64_t length) {
  state.bars_seen += 1;
  if (state.strict && state.bars_seen < length) {
    state.tracked_length = 0;
    return std::nullopt;
  }
  const size_t n = values.size();
  if (length <= 1 || n == 0) {
    state.tracked_length = 0;
    if (length == 1 || n == 0) return 0;
    // Length 0 or less: offset 1, then offset 0.
    double best = values[n - 1];
    int64_t offset = 0;
    if (n >= 2) {
      double x = values[n - 2];
      if (!std::isnan(x) && !std::isnan(best) && at_least_as_extreme<Highest>(x, best)) {
        best = x;
        offset = 1;
      }
    }
    double x = values[n - 1];
    if (!std::isnan(x) && !std::isnan(best) && at_least_as_extreme<Highest>(x, best)) offset = 0;
    return -offset;
  }

  // The window: offsets 0 to length - 1 that lie in the history, indices lo to n - 1.
  const size_t width = uint64_t(length) < uint64_t(n) ? size_t(length) : n;
  const size_t lo = n - width;
  size_t best = state.best_index;
  const bool slid = state.tracked_length == length && state.tracked_size + 1 == n &&
                    (best == ExtremumOffsetState::kNoBest || best >= lo);
  if (slid) {
    double x = values[n - 1];
    if (!std::isnan(x) &&
        (best == ExtremumOffsetState::kNoBest || beyond<Highest>(x, values[best]))) {
      best = n - 1;
    }
  } else {
    best = ExtremumOffsetState::kNoBest;
    double best_value = kNa;
    for (size_t i = lo; i < n; ++i) {
      double x = values[i];
      if (!std::isnan(x) &&
          (best == ExtremumOffsetState::kNoBest || beyond<Highest>(x, best_value))) {
        best = i;
        best_value = x;
      }
    }
  }
  state.tracked_length = length;
  state.tracked_size = n;
  state.best_index = best;
  if (std::isnan(values[n - 1])) return 0;  // a na newest value stops every candidate
  return -int64_t(n - 1 - best);
}

}  // namespace detail

// The offset of the highest of the newest `length` values of `values` (oldest first, the
// current value appended by the caller).
inline std::optional<int64_t> highestbars_kernel(ExtremumOffsetState& state,
                                                 std::span<const double> values, int64_t length) {
  return detail::extremum_offset<true>(state, values, length);
}

// The offset of the lowest of the newest `length` values of `values`.
inline std::optional<int64_t> lowestbars_kernel(ExtremumOffsetState& state,
                                                std::span<const double> values, int64_t length) {
  return detail::extremum_offset<false>(state, values, length);
}

// The value of a history at an offset the offset kernels gave (0 for the newest value, -k for
// the value k steps back); na when they gave none, as in the warm-up.
inline double value_at_offset(std::span<const double> history, std::optional<int64_t> offset) {
  return offset ? at_offset(history, uint64_t(0) - uint64_t(*offset)) : kNa;
}

// The highest and the lowest of the newest `length` values, at the offset of their kernel.
inline double highest_kernel(ExtremumOffsetState& state, std::span<const double> values,
                             int64_t length) {
  return value_at_offset(values, highestbars_kernel(state, values, length));
}
inline double lowest_kernel(ExtremumOffsetState& state, std::span<const double> values,
                            int64_t length) {
  return value_at_offset(values, lowestbars_kernel(state, values, length));
}

}  // namespace vurek
