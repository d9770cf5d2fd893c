/*
 * Implements trade bookkeeping: the text of each error code, and the two operations on an active
 * trade, which both compute pnl as (price - entry price) * size.
 */
#include "core/engine/trade.hpp"

#include "base/floatfmt.hpp"

namespace vurek {

std::string TradeError::text() const {
  switch (code) {
    case Code::NotEntered:
      return "NotEntered";
    case Code::NotActive:
      return "NotActive";
    case Code::Closed:
      return "Closed";
    case Code::AlreadyEntered:
      return "AlreadyEntered";
    case Code::AlreadyClosed:
      return "AlreadyClosed";
    case Code::InvalidTradeSize:
      return "InvalidTradeSize(" + float_text(size) + ")";
  }
  return "TradeError";
}

std::optional<TradeError> Trade::mark(double price) {
  if (!is_active()) return TradeError{TradeError::Code::NotActive};
  // On a short the size is negative, so a fall from 100 to 90 with size -2 gives a pnl of 20.
  // Marking leaves the trade open and may be repeated.
  pnl = (price - entry->price) * size;
  return std::nullopt;
}

std::optional<TradeError> Trade::close(TradeEvent event) {
  if (!is_active()) return TradeError{TradeError::Code::NotActive};
  // The exit price is read before the event is moved into exit. A trade that is already closed is
  // refused and keeps its first exit.
  pnl = (event.price - entry->price) * size;
  exit = std::move(event);
  return std::nullopt;
}

}  // namespace vurek
