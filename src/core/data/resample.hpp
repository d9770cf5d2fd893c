// Resampling: merging the bars of a store into coarser bars, by a fixed count of bars, by time
// windows that follow the data, or by calendar buckets aligned to UTC.
#pragma once
#include <cstdint>
#include <vector>

#include "core/data/bar.hpp"
#include "core/data/ohlcv.hpp"
#include "core/data/timeframe.hpp"

namespace vurek {

// Groups of `n` consecutive bars; a shorter last group is kept; `n` = 0 copies the bars.
std::vector<OhlcvBar> resample_by_count(const std::vector<OhlcvBar>& bars, uint64_t n);
// Windows that start at the open time of the bar that opens them and last `dur`.
std::vector<OhlcvBar> resample_by_duration(const std::vector<OhlcvBar>& bars, Duration dur);
// Runs of consecutive bars that share a bucket key computed from their UTC open time.
std::vector<OhlcvBar> resample_calendar_aligned(const std::vector<OhlcvBar>& bars,
                                                Timeframe::Unit unit, uint64_t n);
// The close time of a finished calendar group: key + n days or hours; other units keep theirs.
OhlcvBar bar_close_time(OhlcvBar group, Timeframe::Unit unit, uint64_t n);

// The whole operation: reads the source under its read lock and returns a new store holding the
// group bars and `timeframe`. The source is never changed.
ArcOhlcv resample_store(const ArcOhlcv& source, const Timeframe& timeframe, bool align_utc);

}  // namespace vurek
