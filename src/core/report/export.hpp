// The Pine Script (version 5) text that replays a backtest's trades on a chart.
#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "base/time.hpp"
#include "core/engine/backtest.hpp"
#include "core/engine/ctx.hpp"

namespace vurek {

// What the export reads of one trade.
struct PineTrade {
  std::optional<uint64_t> entry_order_bar;  // order_bar_index of the entry event, if any
  std::optional<uint64_t> exit_order_bar;   // order_bar_index of the exit event, if any
  double size = 0;
};

// What the export reads of a backtest: its capital and its trades, open ones first (oldest
// first), then closed ones in closing order; a trade's position is its number.
struct PineInput {
  double initial_capital = 0;
  std::vector<PineTrade> trades;
};

// The current UTC time of the system clock at its full resolution.
UtcDateTime utc_now();

// The program text. Event times are the open times, in whole milliseconds, of the bars on which
// the orders were given, read through `ctx` (in shared use once per trade). A missing bar or a
// bar without an open time is an InternalError.
std::string pine_text(const PineInput& in, const CtxHandle& ctx, const UtcDateTime& now);

// The trades of `bt` in export order, with its capital.
PineInput pine_input(const Backtest& bt);

// `Backtest.to_pine()`: the export of `bt`, stamped with the current time.
std::string backtest_pine(const Backtest& bt);

}  // namespace vurek
