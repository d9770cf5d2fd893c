/*
 * Implements the bar store's queries by running each one through `read`, so it holds the shared
 * lock only for that call and hands back copies rather than references into the bars. The
 * exception is `share_bars`, which takes the shared lock itself and leaves releasing it to the
 * returned `SharedBars` when it is destroyed. The sanity check and the open-time searches first
 * copy every bar and then work on the copy, so no lock is held while they run.
 */
#include "core/data/ohlcv.hpp"

#include <string>

#include "base/failure.hpp"
#include "core/data/sanity.hpp"

namespace vurek {

namespace {

// The index of the first bar, in stored order, whose open time is present and matches.
template <class Match>
std::optional<uint64_t> first_open_time(const std::vector<OhlcvBar>& bars, Match match) {
  // A linear scan in stored order that skips bars with no open time. Because it stops at the first
  // match, duplicate open times resolve to the earliest index.
  for (size_t i = 0; i < bars.size(); ++i) {
    if (bars[i].open_time && match(*bars[i].open_time)) return i;
  }
  return std::nullopt;
}

}  // namespace

void refuse_store_use(Use) { fail("the bar store is in use by another operation"); }

ArcOhlcv::ArcOhlcv(std::vector<OhlcvBar> bars, Timeframe timeframe)
    : inner_(std::make_shared<Cell>()) {
  inner_->data.bars = std::move(bars);
  inner_->data.timeframe = timeframe;
}

std::string range_start_text(uint64_t start, uint64_t end) {
  return "range start " + std::to_string(start) + " lies beyond its end " + std::to_string(end);
}

std::string ArcOhlcv::debug_text() const {
  return "ArcOhlcv { inner: " + std::to_string(holders()) + " holders, " + std::to_string(len()) +
         " bars }";
}

uint64_t ArcOhlcv::len() const {
  return read([](const Ohlcv& o) { return uint64_t(o.bars.size()); });
}

std::optional<OhlcvBar> ArcOhlcv::get(uint64_t index) const {
  return read([&](const Ohlcv& o) -> std::optional<OhlcvBar> {
    if (index >= o.bars.size()) return std::nullopt;
    return o.bars[index];
  });
}

SharedBars ArcOhlcv::share_bars() const {
  // The shared lock is taken without a scope guard because it must outlive this call. It is
  // released once, by the view's destructor; a moved-from view holds a null lock and releases
  // nothing.
  inner_->lock.acquire(Use::shared);
  return SharedBars(inner_->data.bars, &inner_->lock);
}

std::optional<OhlcvBar> ArcOhlcv::bar_at(int32_t index) const {
  // Counted in 64 bits, so a store past 2^31 bars still gives the right bar.
  int64_t position = index >= 0 ? int64_t(index) : int64_t(len()) + index;
  // With 5 bars, index -1 gives position 4 (the last bar), while index -6 gives -1 and so yields
  // none. Positions past the end become none inside `get`.
  if (position < 0) return std::nullopt;
  return get(uint64_t(position));
}

std::vector<OhlcvBar> ArcOhlcv::bars_range(uint64_t start, uint64_t end) const {
  return read([&](const Ohlcv& o) {
    // Once both checks pass, start ≤ end ≤ size, so both iterators are valid. For example, (2, 2)
    // gives an empty vector, while (3, 2) fails here even when 3 exceeds the bar count.
    if (end < start) {
      fail(range_start_text(start, end));
    }
    if (end > o.bars.size()) {
      fail("range end " + std::to_string(end) + " lies beyond the bar count " +
           std::to_string(o.bars.size()));
    }
    return std::vector<OhlcvBar>(o.bars.begin() + ptrdiff_t(start),
                                 o.bars.begin() + ptrdiff_t(end));
  });
}

std::vector<OhlcvBar> ArcOhlcv::bars_snapshot() const {
  return read([](const Ohlcv& o) { return o.bars; });
}

std::unique_ptr<OhlcvReader> ArcOhlcv::clone_box() const {
  return std::make_unique<ArcOhlcv>(*this);
}

// Projects the field in place under the read lock; the bars themselves are not copied.
template <class T>
std::vector<T> ArcOhlcv::column(T OhlcvBar::*field) const {
  return read([&](const Ohlcv& o) {
    std::vector<T> out;
    out.reserve(o.bars.size());
    for (const OhlcvBar& b : o.bars) out.push_back(b.*field);
    return out;
  });
}

BarColumns ArcOhlcv::columns() const {
  return read([](const Ohlcv& o) {
    BarColumns c;
    const size_t n = o.bars.size();
    c.open_time.reserve(n);
    c.close_time.reserve(n);
    c.open.reserve(n);
    c.high.reserve(n);
    c.low.reserve(n);
    c.close.reserve(n);
    c.volume.reserve(n);
    for (const OhlcvBar& b : o.bars) {
      c.open_time.push_back(b.open_time);
      c.close_time.push_back(b.close_time);
      c.open.push_back(b.open);
      c.high.push_back(b.high);
      c.low.push_back(b.low);
      c.close.push_back(b.close);
      c.volume.push_back(b.volume);
    }
    return c;
  });
}

std::vector<OptTime> ArcOhlcv::open_time() const { return column(&OhlcvBar::open_time); }
std::vector<OptTime> ArcOhlcv::close_time() const { return column(&OhlcvBar::close_time); }
std::vector<double> ArcOhlcv::open() const { return column(&OhlcvBar::open); }
std::vector<double> ArcOhlcv::high() const { return column(&OhlcvBar::high); }
std::vector<double> ArcOhlcv::low() const { return column(&OhlcvBar::low); }
std::vector<double> ArcOhlcv::close() const { return column(&OhlcvBar::close); }
std::vector<double> ArcOhlcv::volume() const { return column(&OhlcvBar::volume); }

std::vector<std::string> ArcOhlcv::sanity_check() const { return sanity_messages(bars_snapshot()); }

std::optional<uint64_t> ArcOhlcv::bar_index_open_time_eq(const UtcDateTime& t) const {
  // The snapshot lets the comparison run with no lock held. The `geq` variant returns the first
  // bar in stored order that is not earlier than t, which is the earliest such time only when the
  // bars are sorted.
  return first_open_time(bars_snapshot(), [&](const UtcDateTime& open) { return open == t; });
}

std::optional<uint64_t> ArcOhlcv::bar_index_open_time_geq(const UtcDateTime& t) const {
  return first_open_time(bars_snapshot(), [&](const UtcDateTime& open) { return open >= t; });
}

}  // namespace vurek
