/*
 * Turns a backtest into a Pine Script program that replays its trades. backtest_pine first uses
 * pine_input to collect the capital and each trade's entry bar index, exit bar index and size. It
 * then stamps the current UTC time and hands both to pine_text. pine_text writes the header, the
 * Trade type, one Trade.new element per trade and the order loop, reading bar open times through
 * the Ctx handle once per trade.
 */
#include "core/report/export.hpp"

#include <chrono>

#include "base/failure.hpp"
#include "base/floatfmt.hpp"

namespace vurek {

namespace {

// Lines 5 to 10, from the line break that ends the empty line 4.
constexpr const char* kTradeType =
    "\ntype Trade"
    "\n    string id"
    "\n    int entry_open_time_ms"
    "\n    int exit_open_time_ms"
    "\n    float size"
    "\n        ";

// The loop that places the orders, from the line break that ends the trades line.
constexpr const char* kOrderLoop =
    "\nopen_time_ms = time"
    "\n"
    "\nfor i = 0 to array.size(trades) - 1"
    "\n    item = array.get(trades, i)"
    "\n    qty = math.abs(item.size)"
    "\n"
    "\n    if item.entry_open_time_ms == open_time_ms"
    "\n        _dir = item.size > 0 ? strategy.long : strategy.short"
    "\n        strategy.order(id=item.id, direction=_dir, qty=qty)"
    "\n"
    "\n    if item.exit_open_time_ms == open_time_ms"
    "\n        _dir = item.size > 0 ? strategy.short : strategy.long"
    "\n        strategy.order(id=item.id, direction=_dir, qty=qty)"
    "\n    ";

// A trade with no order bar index gets the Pine value na instead of a time; a present index must
// name a bar that has an open time, or the export fails.
std::string millis_text(const Ctx& ctx, std::optional<uint64_t> order_bar) {
  if (!order_bar) return "na";
  std::optional<OhlcvBar> bar = ctx.ohlcv->get(*order_bar);
  if (!bar) fail("the bar at index " + std::to_string(*order_bar) + " is missing");
  if (!bar->open_time) {
    fail("the open time of the bar at index " + std::to_string(*order_bar) + " is missing");
  }
  return std::to_string(bar->open_time->millis());
}

}  // namespace

// Splits nanoseconds since the epoch into whole days and the time within the day. Before the epoch
// the remainder is negative and is moved back into range, so ns = -1 gives days = -1 and rest =
// per_day - 1.
UtcDateTime utc_now() {
  using namespace std::chrono;
  int64_t ns = duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
  constexpr int64_t per_day = int64_t(86400) * 1000000000;
  int64_t days = ns / per_day;
  int64_t rest = ns % per_day;
  if (rest < 0) {
    rest += per_day;
    --days;
  }
  return {days, uint32_t(rest / 1000000000), uint32_t(rest % 1000000000)};
}

std::string pine_text(const PineInput& in, const CtxHandle& ctx, const UtcDateTime& now) {
  std::string text = "//@version=5\n";
  text += "strategy(\"Strategy export\", overlay=true, initial_capital=" +
          positional_text(in.initial_capital) +
          ", default_qty_type = strategy.percent_of_equity, default_qty_value = 100)\n";
  text += "// Generated at " + now.iso() + "\n";
  text += kTradeType;

  std::string elements;
  // A trade's id is its index in in.trades, so the order pine_input produces fixes the ids; the
  // comma goes before every element but the first.
  for (size_t i = 0; i < in.trades.size(); ++i) {
    const PineTrade& t = in.trades[i];
    ctx.read([&](const Ctx& c) {
      std::string entry = millis_text(c, t.entry_order_bar);
      std::string exit = millis_text(c, t.exit_order_bar);
      if (i > 0) elements += ',';
      elements += "Trade.new(id=\"" + std::to_string(i) + "\", entry_open_time_ms=" + entry +
                  ", exit_open_time_ms=" + exit + ", size=" + positional_text(t.size) + ")";
    });
  }
  text += "\ntrades = array.from<Trade>(" + elements + ")";
  text += kOrderLoop;
  return text;
}

PineInput pine_input(const Backtest& bt) {
  PineInput in;
  in.initial_capital = bt.initial_capital;
  in.trades.reserve(bt.open_trades.size() + bt.closed_trades.size());
  auto add = [&](const Trade& t) {
    PineTrade p;
    if (t.entry) p.entry_order_bar = t.entry->order_bar_index;
    if (t.exit) p.exit_order_bar = t.exit->order_bar_index;
    p.size = t.size;
    in.trades.push_back(p);
  };
  for (const Trade& t : bt.open_trades) add(t);
  for (const Trade& t : bt.closed_trades) add(t);
  return in;
}

std::string backtest_pine(const Backtest& bt) {
  PineInput in = pine_input(bt);
  UtcDateTime now = utc_now();
  return pine_text(in, bt.ctx, now);
}

}  // namespace vurek
