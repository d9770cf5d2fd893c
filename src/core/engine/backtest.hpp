// The backtest engine: orders queued per bar, filled at the bar's open (or its close), matched
// against the open trades first in, first out, and the equity and totals that follow.
#pragma once
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/engine/ctx.hpp"
#include "core/engine/orderbook.hpp"
#include "core/engine/rounding.hpp"
#include "core/engine/signal.hpp"
#include "core/engine/trade.hpp"

namespace vurek {

// A batch of signals: `length` bar slots, a few of them with a signal (ascending slots).
struct SignalBatch {
  uint64_t length = 0;
  std::vector<std::pair<uint64_t, Signal>> present;
};

struct SizedOrder {
  double size;
  std::optional<std::string> tag;
};

struct Backtest {
  Backtest(CtxHandle ctx, double initial_capital, bool process_orders_on_close, bool debug);

  std::deque<Trade> closed_trades;  // in closing order
  std::deque<Trade> open_trades;    // oldest first
  std::vector<double> equity_list;
  std::vector<double> net_equity_list;
  double initial_capital;
  bool process_orders_on_close;
  bool debug;
  CtxHandle ctx;
  OrderBook orderbook;
  double price = kNaN;  // the latest known close on the tick: the mark-to-market price
  double open_profit = 0.0;
  double net_profit = 0.0;
  double gross_profit = 0.0;
  double gross_loss = 0.0;  // positive
  uint64_t winning_trades = 0;
  uint64_t losing_trades = 0;
  // Entries minus exits, rounded on the instrument's quantity grid at each fill.
  double position_size = 0.0;
  // Target of the latest EquityPct signal that was sized; a repeat of it orders nothing.
  double last_equity_pct = 0.0;
  // Whether the bar under the latest price update had a close (trades are marked only then).
  bool close_known = false;
  // Whether the last equity slot has been written by a processing.
  bool last_slot_processed = false;

  // Engine operations; InternalError on a missing bar or a bookkeeping failure.
  void update_prices();
  std::optional<SizedOrder> equity_pct_order(double equity_pct);
  void signal(const Signal& s);
  void on_bar_open();
  void on_bar_close();
  std::optional<TradeError> process_orders();
  std::optional<TradeError> enter_trade(double size, const std::optional<std::string>& tag);
  std::optional<TradeError> exit_trade(Trade trade, const std::optional<std::string>& tag);
  void signal_list(const SignalBatch& signals);

  // One cursor step by the shared step rule; the new bar index, or none at the end.
  std::optional<uint64_t> step();
  // Bar cycles without signals up to the skip target.
  void skip(const CtxSkip& skip);
  uint64_t bar_count() const;

  // Results.
  double equity() const { return equity_list.empty() ? initial_capital : equity_list.back(); }
  double net_equity() const {
    return net_equity_list.empty() ? initial_capital : net_equity_list.back();
  }
  std::vector<double> pnl_list() const;
  std::vector<double> returns_list() const;
  std::vector<Trade> trades() const;  // open, oldest first, then closed
  double net_profit_pct() const;
  double gross_profit_pct() const;
  double gross_loss_pct() const;
  double win_rate() const;
  double profit_factor() const;
  double avg_trade() const;
  double avg_winning_trade() const;
  double avg_losing_trade() const;
  double avg_win_loss_ratio() const;
  double sharpe_ratio(double rfr) const;
  double sortino_ratio(double rfr) const;

 private:
  struct BarPrices {
    double close;  // on the tick; NaN when missing
    double fill;   // the open, or the close when orders fill on close
  };
  BarPrices read_prices() const;
  void apply_prices(const BarPrices& prices);
  // What a fill reads of the Ctx: the bar index and the instrument's quantity grid.
  struct FillContext {
    uint64_t bar_index;
    double min_qty;
    double price_scale;
  };
  FillContext fill_context() const;
  uint64_t order_bar_index(uint64_t bar_index) const;
  [[noreturn]] static void fail_with(const TradeError& e);

  // The two jobs of process_orders. Fills the pending orders first in, first out: each against
  // the open trades of the other direction, oldest first, and what remains opens a trade.
  std::optional<TradeError> fill_orders();
  // Closes whole opposite trades while `unfilled` covers them, then part of the next one;
  // `unfilled` keeps what is left of the order.
  std::optional<TradeError> close_opposite_trades(double& unfilled,
                                                  const std::optional<std::string>& tag);
  // Closes `unfilled` of the larger trade `t`, which stays open with the rest.
  std::optional<TradeError> close_part(Trade& t, double& unfilled,
                                       const std::optional<std::string>& tag);
  // Marks the open trades to the latest price and writes the bar's equity slots.
  std::optional<TradeError> mark_open_trades();
};

}  // namespace vurek
