// Trades, their fills and the failure codes of trade bookkeeping.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "core/data/bar.hpp"

namespace vurek {

enum class TradeDirection : int8_t { Long = 1, Short = -1 };

// One fill.
struct TradeEvent {
  std::optional<std::string> id;  // the tag of the order that caused the fill
  std::optional<std::string> comment;
  uint64_t order_bar_index = 0;
  uint64_t fill_bar_index = 0;
  double price = kNaN;
};

struct TradeError {
  enum class Code : uint8_t {
    NotEntered,
    NotActive,
    Closed,
    AlreadyEntered,
    AlreadyClosed,
    InvalidTradeSize
  };
  Code code = Code::NotActive;
  double size = kNaN;  // InvalidTradeSize only

  static TradeError invalid_size(double size) { return {Code::InvalidTradeSize, size}; }
  // "NotActive", "InvalidTradeSize(NaN)", ...
  std::string text() const;
};

// A position opened by one fill and possibly closed by a later one.
struct Trade {
  std::optional<TradeEvent> entry;
  std::optional<TradeEvent> exit;
  double size = 0.0;  // signed: positive is long
  double pnl = kNaN;  // NaN until first marked or closed

  // -0.0 counts as long, NaN as short.
  TradeDirection direction() const {
    return size >= 0.0 ? TradeDirection::Long : TradeDirection::Short;
  }
  bool is_active() const { return entry.has_value() && !exit.has_value(); }
  bool is_closed() const { return exit.has_value(); }

  // Sets pnl to the profit at `price`; NotActive without an entry or with an exit.
  std::optional<TradeError> mark(double price);
  // Closes the trade with `event` (at its price) and sets pnl; NotActive as for mark.
  std::optional<TradeError> close(TradeEvent event);
};

}  // namespace vurek
