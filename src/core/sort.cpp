#include "core/sort.hpp"

#include <algorithm>

namespace vurek {

namespace {

// Stores this small are sorted by straight insertion, which keeps equal keys in order.
constexpr size_t kSmallSort = 20;

template <class Less>
void insertion_sort(std::vector<OhlcvBar>& bars, Less less) {
  for (size_t i = 1; i < bars.size(); ++i) {
    if (!less(bars[i], bars[i - 1])) continue;
    OhlcvBar moving = bars[i];
    size_t j = i;
    for (; j > 0 && less(moving, bars[j - 1]); --j) bars[j] = bars[j - 1];
    bars[j] = moving;
  }
}

template <class Less>
void sort_with(std::vector<OhlcvBar>& bars, Less less) {
  if (bars.size() <= kSmallSort) {
    insertion_sort(bars, less);
  } else {
    std::sort(bars.begin(), bars.end(), less);  // in place, n log n at worst
  }
}

}  // namespace

void sort_bars_by_open_time(std::vector<OhlcvBar>& bars, bool ascending) {
  if (bars.size() < 2) return;
  if (ascending) {
    sort_with(bars, [](const OhlcvBar& a, const OhlcvBar& b) { return a.open_time < b.open_time; });
  } else {
    sort_with(bars, [](const OhlcvBar& a, const OhlcvBar& b) { return b.open_time < a.open_time; });
  }
}

void sort_store(const ArcOhlcv& store, bool ascending) {
  store.write([&](Ohlcv& o) { sort_bars_by_open_time(o.bars, ascending); });
}

}  // namespace vurek
