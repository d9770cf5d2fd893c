#include "runtime/ctx.hpp"

namespace vurek {

namespace {

std::optional<int64_t> millis_of(const OptTime& t) {
  if (!t) return std::nullopt;
  return t->millis();
}

}  // namespace

BarFrame RuntimeCtx::read() const {
  return ctx_.read([](const Ctx& c) {
    if (const auto* store = dynamic_cast<const ArcOhlcv*>(c.ohlcv.get())) {
      // The bar and the count under one read lock of the store.
      std::optional<BarFrame> frame = store->read([&](const Ohlcv& o) -> std::optional<BarFrame> {
        if (c.bar_index >= o.bars.size()) return std::nullopt;
        return BarFrame{o.bars[size_t(c.bar_index)], c.bar_index, uint64_t(o.bars.size()) - 1};
      });
      if (frame) return *frame;
    }
    // Through the reader interface; fails here when there is no bar at the cursor.
    BarFrame frame{c.bar(), c.bar_index, 0};
    uint64_t count = c.ohlcv->len();
    frame.last_bar_index = count > 0 ? count - 1 : 0;
    return frame;
  });
}

void RuntimeCtx::advance_bar() {
  if (loaded_) {
    append(*loaded_);
    loaded_.reset();
  } else {
    append(read());
  }
}

void RuntimeCtx::append(const BarFrame& frame) {
  const OhlcvBar& b = frame.bar;
  open.push(b.open);
  high.push(b.high);
  low.push(b.low);
  close.push(b.close);
  volume.push(b.volume);
  hl2.push((b.high + b.low) * 0.5);
  hlc3.push(((b.high + b.low) + b.close) / 3.0);
  hlcc4.push((b.close + ((b.high + b.low) + b.close)) * 0.25);
  bar_index.push(int64_t(frame.bar_index));
  last_bar_index.push(int64_t(frame.last_bar_index));
  open_time.push(millis_of(b.open_time));
  close_time.push(millis_of(b.close_time));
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
