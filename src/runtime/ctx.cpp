/*
 * Fills a row of built-in bar values from the bar at the record's cursor and appends it to the
 * twelve series. read takes the bar and the store's bar count under one lock; advance_bar appends
 * a row loaded beforehand if one waits, else a fresh read; reserve_more grows every series before
 * a walk.
 */
#include "runtime/ctx.hpp"

namespace vurek {

namespace {

std::optional<int64_t> millis_of(const OptTime& t) {
  // A missing time stays no value; a present one becomes milliseconds.
  if (!t) return std::nullopt;
  return t->millis();
}

}  // namespace

void RuntimeCtx::read(BarRow& row) const {
  ctx_.read([&row](const Ctx& c) {
    // The bar and the bar count under one read lock of the store.
    uint64_t count = 0;
    std::optional<OhlcvBar> bar = c.ohlcv->get_counted(c.bar_index, count);
    if (!bar) bar = c.bar();  // raises: no bar at the cursor
    const OhlcvBar& b = *bar;
    row.open = b.open;
    row.high = b.high;
    row.low = b.low;
    row.close = b.close;
    row.volume = b.volume;
    row.hl2 = (b.high + b.low) * 0.5;
    row.hlc3 = ((b.high + b.low) + b.close) / 3.0;
    // Close is counted twice: high 4, low 2, close 3 gives (3 + 9) * 0.25 = 3.
    row.hlcc4 = (b.close + ((b.high + b.low) + b.close)) * 0.25;
    row.bar_index = int64_t(c.bar_index);
    // An empty store gives 0 rather than -1; a count of 5 gives 4.
    row.last_bar_index = int64_t(count > 0 ? count - 1 : 0);
    row.open_time = millis_of(b.open_time);
    row.close_time = millis_of(b.close_time);
  });
}

void RuntimeCtx::advance_bar() {
  if (has_loaded_) {
    // The flag is cleared first, so the loaded row is used for one step only and the next step
    // reads afresh.
    has_loaded_ = false;
    append(loaded_);
  } else {
    BarRow row;
    read(row);
    append(row);
  }
}

void RuntimeCtx::append(const BarRow& row) {
  open.push(row.open);
  high.push(row.high);
  low.push(row.low);
  close.push(row.close);
  volume.push(row.volume);
  hl2.push(row.hl2);
  hlc3.push(row.hlc3);
  hlcc4.push(row.hlcc4);
  bar_index.push(row.bar_index);
  last_bar_index.push(row.last_bar_index);
  open_time.push(row.open_time);
  close_time.push(row.close_time);
}

void RuntimeCtx::reserve_more(size_t extra) {
  for (Series<double>* s : {&open, &high, &low, &close, &volume, &hl2, &hlc3, &hlcc4}) {
    s->reserve_more(extra);
  }
  for (Series<std::optional<int64_t>>* s : {&bar_index, &last_bar_index, &open_time, &close_time}) {
    s->reserve_more(extra);
  }
}

}  // namespace vurek
