/*
 * Holds the out-of-line parts of Ctx: the failure raised when a shared record is used in a
 * conflicting way, and the rule that turns a CtxSkip into a bar index.
 */
#include "core/engine/ctx.hpp"

namespace vurek {

void refuse_ctx_use(Use use) {
  fail(use == Use::exclusive ? "already borrowed" : "already mutably borrowed");
}

std::optional<uint64_t> Ctx::skip_target(const CtxSkip& skip) const {
  uint64_t n = ohlcv->len();
  if (n == 0) return std::nullopt;
  uint64_t last = n - 1;
  uint64_t raw = last;
  switch (skip.kind) {
    case CtxSkip::Kind::End:
      raw = last;
      break;
    case CtxSkip::Kind::Bars:
      // A sum past the unsigned range counts as past the last bar.
      raw = skip.count > UINT64_MAX - bar_index ? UINT64_MAX : bar_index + skip.count;
      break;
    case CtxSkip::Kind::BarIndex:
      raw = skip.count;
      break;
    case CtxSkip::Kind::OpenTimeEq:
      raw = ohlcv->bar_index_open_time_eq(skip.time).value_or(last);
      break;
    case CtxSkip::Kind::OpenTimeGeq:
      raw = ohlcv->bar_index_open_time_geq(skip.time).value_or(last);
      break;
  }
  // Every kind is bounded here. With 10 bars and the cursor at 7, Bars 5 gives 12 and lands on 9,
  // and an unmatched open time also lands on 9.
  return std::min(raw, last);
}

}  // namespace vurek
