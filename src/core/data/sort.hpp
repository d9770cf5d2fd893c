// Sorting bars by open time, in place; an absent open time orders before every present one.
#pragma once
#include <vector>

#include "core/data/bar.hpp"
#include "core/data/ohlcv.hpp"

namespace vurek {

// Ascending puts bars without an open time first, descending last. Up to 20 bars, bars with
// equal open times keep their stored order; beyond that their order is unspecified.
void sort_bars_by_open_time(std::vector<OhlcvBar>& bars, bool ascending);

// Sorts the store's bars under its write lock, so no reader sees a partly sorted list.
void sort_store(const ArcOhlcv& store, bool ascending);

}  // namespace vurek
