#include "core/data/sort.hpp"

#include <algorithm>
#include <cstdint>
#include <utility>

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

struct KeyedIndex {
  uint64_t key;
  uint32_t index;
};

// Sorts by 64-bit keys, 16 bits per pass from the lowest, skipping passes in which every key
// has the same digit.
void radix_sort(std::vector<KeyedIndex>& items) {
  std::vector<KeyedIndex> other(items.size());
  std::vector<uint32_t> counts(1 << 16);
  for (int shift = 0; shift < 64; shift += 16) {
    std::fill(counts.begin(), counts.end(), 0);
    for (const KeyedIndex& k : items) ++counts[(k.key >> shift) & 0xFFFF];
    if (counts[(items[0].key >> shift) & 0xFFFF] == items.size()) continue;
    uint32_t total = 0;
    for (uint32_t& c : counts) total += std::exchange(c, total);
    for (const KeyedIndex& k : items) other[counts[(k.key >> shift) & 0xFFFF]++] = k;
    items.swap(other);
  }
}

// Moves bar `order[k]` to place k, cycle by cycle, in the list itself: each bar moves once, with
// one bar held aside per cycle and no second list of bars. The order is a compact array, so the
// walk along a cycle stays in cache while the bars it moves are fetched side by side.
void move_into_order(std::vector<OhlcvBar>& bars, std::vector<uint32_t>& order) {
  constexpr uint32_t kPlaced = UINT32_MAX;  // above every index, as the list has fewer bars
  for (size_t start = 0; start < order.size(); ++start) {
    if (order[start] == kPlaced) continue;
    OhlcvBar held = bars[start];
    size_t at = start;
    for (;;) {
      size_t from = std::exchange(order[at], kPlaced);
      if (from == start) break;
      bars[at] = bars[from];
      at = from;
    }
    bars[at] = held;
  }
}

// Large stores are ordered by a key per bar, and the bars moved once into their places. The
// key is the open time in nanoseconds from the earliest one, plus one (0 for an absent time);
// it fits in 64 bits when the times span less than about 584 years. Otherwise none is made.
bool sort_by_keys(std::vector<OhlcvBar>& bars, bool ascending) {
  if (bars.size() >= UINT32_MAX) return false;  // indices stay below the placed mark
  using i128 = __int128;
  auto nanos_of = [](const UtcDateTime& t) {
    return (i128(t.days) * 86400 + t.seconds) * 1000000000 + t.nanos;
  };
  bool any = false;
  i128 low = 0, high = 0;
  for (const OhlcvBar& b : bars) {
    if (!b.open_time) continue;
    if (b.open_time->nanos >= 1000000000) return false;  // a leap second orders by its fields
    i128 t = nanos_of(*b.open_time);
    if (!any || t < low) low = t;
    if (!any || t > high) high = t;
    any = true;
  }
  if (any && high - low >= i128(UINT64_MAX)) return false;
  std::vector<KeyedIndex> items(bars.size());
  for (size_t i = 0; i < bars.size(); ++i) {
    const OptTime& t = bars[i].open_time;
    uint64_t key = t ? uint64_t(nanos_of(*t) - low) + 1 : 0;
    items[i] = {ascending ? key : ~key, uint32_t(i)};
  }
  radix_sort(items);
  std::vector<uint32_t> order(items.size());
  for (size_t k = 0; k < items.size(); ++k) order[k] = items[k].index;
  std::vector<KeyedIndex>().swap(items);
  move_into_order(bars, order);
  return true;
}

}  // namespace

void sort_bars_by_open_time(std::vector<OhlcvBar>& bars, bool ascending) {
  if (bars.size() < 2) return;
  if (bars.size() > kSmallSort) {
    auto before = [&](const OhlcvBar& a, const OhlcvBar& b) {
      return ascending ? a.open_time < b.open_time : b.open_time < a.open_time;
    };
    if (std::is_sorted(bars.begin(), bars.end(), before)) {
      return;  // already in order: nothing moves
    }
    if (sort_by_keys(bars, ascending)) return;
  }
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
