/*
 * Runs the bar-by-bar backtest. Each bar, on_bar_open appends NaN equity slots and reads prices,
 * signals then queue orders in the order book, and on_bar_close reads prices again. process_orders
 * runs at the open by default, or at the close when process_orders_on_close is set. Filling takes
 * orders first in, first out, closes opposite open trades oldest first, and opens a trade with any
 * remainder; marking then writes the bar's equity slots. signal_list and skip drive step,
 * on_bar_open and on_bar_close themselves, and the results come from the running totals and
 * equity_list through the metrics functions.
 */
#include "core/engine/backtest.hpp"

#include <algorithm>
#include <cmath>

#include "core/engine/metrics.hpp"

namespace vurek {

namespace {

// +1 with the sign bit clear (+0.0 included), -1 with it set (-0.0 included), NaN for NaN.
double sign(double x) { return std::isnan(x) ? x : std::copysign(1.0, x); }

}  // namespace

// orderbook reads the member ctx, not `handle`, which has already been moved. This works because
// backtest.hpp declares ctx before orderbook, so moving orderbook above ctx there would read an
// unbuilt handle.
Backtest::Backtest(CtxHandle handle, double initial_capital, bool process_orders_on_close,
                   bool debug)
    : initial_capital(initial_capital),
      process_orders_on_close(process_orders_on_close),
      debug(debug),
      ctx(std::move(handle)),
      orderbook(ctx.read([](const Ctx& c) { return c.sym.min_qty; })) {}

// Turns a bookkeeping error into a failure with its text; the header declares it noreturn, so
// callers need no path after it.
void Backtest::fail_with(const TradeError& e) { fail(e.text()); }

// Example: a fill on bar 5 records order bar 4 by default, and bar 5 when orders are processed on
// close.
uint64_t Backtest::order_bar_index(uint64_t bar_index) const {
  // In the default mode the order was placed on the bar before its fill (modulo 2^64 before
  // the first step).
  return process_orders_on_close ? bar_index : bar_index - 1;
}

std::optional<uint64_t> Backtest::step() {
  // Advances the shared cursor under write access; the result is empty once the bars run out.
  return ctx.write([](Ctx& c) { return c.step(); });
}

uint64_t Backtest::bar_count() const {
  return ctx.read([](const Ctx& c) { return c.ohlcv->len(); });
}

// Both prices are rounded to the tick. In the default mode the fill price is the open, so an order
// placed on one bar fills at the next bar's open.
Backtest::BarPrices Backtest::read_prices() const {
  struct Read {
    OhlcvBar bar;
    double min_tick;
  };
  Read r = ctx.read([](const Ctx& c) { return Read{c.bar(), c.sym.min_tick}; });
  return {round_to_min_tick(r.bar.close, r.min_tick),
          round_to_min_tick(process_orders_on_close ? r.bar.close : r.bar.open, r.min_tick)};
}

void Backtest::apply_prices(const BarPrices& p) {
  // A missing close keeps the last known price for sizing, and the trades keep their marks.
  close_known = !std::isnan(p.close);
  if (close_known) price = p.close;
  // The fill price is set even when it is NaN; fill_orders then leaves the orders queued.
  orderbook.fill_price = p.fill;
}

void Backtest::update_prices() { apply_prices(read_prices()); }

Backtest::FillContext Backtest::fill_context() const {
  return ctx.read(
      [](const Ctx& c) { return FillContext{c.bar_index, c.sym.min_qty, c.sym.price_scale}; });
}

// Sizes an order that moves the position to `p` times equity, in contracts at the latest price, as
// a delta from position_size. Example: equity 1000, price 100, p 0.5 and a flat position give 1 ×
// (0.5 × 1000 / 100) − 0 = 5 before rounding.
std::optional<SizedOrder> Backtest::equity_pct_order(double p) {
  double equity = initial_capital;
  if (!equity_list.empty()) {
    equity = equity_list.back();
    // On close, signals come before the bar's processing: size on the latest processed equity.
    if (process_orders_on_close && !last_slot_processed) {
      // Example: with equity_list [1000, 1010, NaN] and the last slot not yet processed, the order
      // is sized on 1010.
      equity = equity_list.size() >= 2 ? equity_list[equity_list.size() - 2] : initial_capital;
    }
  }
  // Zero, negative or NaN equity sizes nothing.
  if (!(equity > 0.0)) return std::nullopt;
  if (std::isnan(p)) {
    // A NaN target after a numeric one gets through only to store NaN as the last target, so that
    // the next numeric target is never taken for a repeat.
    if (std::isnan(last_equity_pct)) return std::nullopt;
  } else if (std::fabs(p - last_equity_pct) < 0.00001) {
    return std::nullopt;  // false when last_equity_pct is NaN
  }
  // Stored before the order is sized, so a repeat of this target orders nothing even when this one
  // sized to zero.
  last_equity_pct = p;
  struct Read {
    double min_qty, price_scale;
    uint64_t bar_index;
  };
  Read r =
      ctx.read([](const Ctx& c) { return Read{c.sym.min_qty, c.sym.price_scale, c.bar_index}; });
  double size = sign(p) * ((std::fabs(p) * equity) / price) - position_size;
  size = round_contracts(size, r.min_qty, r.price_scale);
  // A price of 0 (or a tick that rounds it to 0) sizes no order rather than an infinite one.
  if (size == 0.0 || !std::isfinite(size)) return std::nullopt;
  // The tag is the bar index in decimal, for example "42".
  return SizedOrder{size, std::to_string(r.bar_index)};
}

void Backtest::signal(const Signal& s) {
  double size = 0.0;
  std::optional<std::string> tag;
  // Size orders its value as given. EquityPct orders the delta to its target, or nothing. Hold
  // places no order. CloseAll orders the negative of the position.
  switch (s.kind) {
    case Signal::Kind::Size:
      size = s.value;
      break;
    case Signal::Kind::EquityPct: {
      std::optional<SizedOrder> sized = equity_pct_order(s.value);
      if (!sized) return;
      size = sized->size;
      tag = std::move(sized->tag);
      break;
    }
    case Signal::Kind::Hold:
      return;
    case Signal::Kind::CloseAll:
      size = -position_size;
      if (!std::isfinite(size)) return;  // a position no order can close
      break;
  }
  // Only queues the order; it is filled by the next process_orders.
  orderbook.place(size, std::move(tag));
}

void Backtest::on_bar_open() {
  // The bar's slots come first: a missing bar fails with them already appended.
  equity_list.push_back(kNaN);
  net_equity_list.push_back(kNaN);
  last_slot_processed = false;
  // The prices are read before processing, so default-mode orders fill at this bar's open and are
  // marked with whatever close is known then.
  update_prices();
  if (!process_orders_on_close) {
    if (auto e = process_orders()) fail_with(*e);
  }
}

void Backtest::on_bar_close() {
  // The close is read again, so open trades are marked at this bar's close even in the default
  // mode.
  update_prices();
  if (process_orders_on_close) {
    // In close mode the orders signalled on this bar fill at its close, right after the signals.
    if (auto e = process_orders()) fail_with(*e);
  }
}

std::optional<TradeError> Backtest::process_orders() {
  // On a fill error the trades are not marked and the bar's equity slots keep their NaN.
  if (auto e = fill_orders()) return e;
  return mark_open_trades();
}

std::optional<TradeError> Backtest::fill_orders() {
  double min_qty = ctx.read([](const Ctx& c) { return c.sym.min_qty; });
  // Without a fill price (a missing open, or close on close) the orders wait for the next bar.
  if (std::isnan(orderbook.fill_price)) return std::nullopt;
  // Every queued order is popped, so an order whose remainder fails validate_contracts is dropped
  // rather than kept for later.
  while (!orderbook.empty()) {
    Order order = orderbook.pop_front();
    double unfilled = order.size;
    // A zero-size order is popped without any effect.
    if (unfilled != 0.0) {
      if (auto e = close_opposite_trades(unfilled, order.tag)) return e;
    }
    if (unfilled != 0.0 && validate_contracts(unfilled, min_qty)) {
      if (auto e = enter_trade(unfilled, order.tag)) return e;
    }
  }
  return std::nullopt;
}

// Example: open trades +3 then +2 and an order of −4. The +3 is covered and exits, leaving
// unfilled at −1. The +2 is not covered, so close_part closes 1 of it.
std::optional<TradeError> Backtest::close_opposite_trades(double& unfilled,
                                                          const std::optional<std::string>& tag) {
  size_t i = 0;
  while (i < open_trades.size()) {
    Trade& t = open_trades[i];
    if (sign(t.size) == sign(unfilled)) {
      ++i;
      continue;
    }
    // False for a NaN size too, which the partial close then refuses.
    bool covers_trade = std::fabs(unfilled) >= std::fabs(t.size);
    if (!covers_trade) return close_part(t, unfilled, tag);
    double closed_size = t.size;
    if (auto e = exit_trade(t, tag)) return e;
    // Erasing shifts the next trade into slot i, which is why i is not advanced on this path.
    open_trades.erase(open_trades.begin() + std::ptrdiff_t(i));
    unfilled = unfilled + closed_size;
    if (unfilled == 0.0) break;
  }
  return std::nullopt;
}

std::optional<TradeError> Backtest::close_part(Trade& t, double& unfilled,
                                               const std::optional<std::string>& tag) {
  // Example: t.size +2 and unfilled −1 give rest +1. t stays open with +1 and a copy sized +1
  // exits.
  double rest = unfilled + t.size;
  if (std::isnan(rest)) return TradeError::invalid_size(rest);
  t.size = rest;
  // The exiting part is a copy of t, so it carries t's entry event.
  Trade part = t;
  part.size = sign(rest) * std::fabs(unfilled);
  if (auto e = exit_trade(std::move(part), tag)) return e;
  unfilled = 0.0;
  return std::nullopt;
}

std::optional<TradeError> Backtest::mark_open_trades() {
  double open = 0.0;
  for (Trade& t : open_trades) {
    // An open trade that is not active stops the marking before any equity slot is written.
    if (!t.is_active()) return TradeError{TradeError::Code::NotActive};
    // Without a close a trade keeps its last mark; one filled on this bar is worth its fill.
    if (close_known) {
      t.mark(price);
    } else if (std::isnan(t.pnl)) {
      t.mark(t.entry->price);
    }
    open += t.pnl;
  }
  // Example: capital 1000, net profit 50 and open profit −20 write 1030. Only the newest slot is
  // written.
  if (!equity_list.empty()) equity_list.back() = (initial_capital + net_profit) + open;
  if (!net_equity_list.empty()) net_equity_list.back() = initial_capital + net_profit;
  open_profit = open;
  // Read by equity_pct_order to tell whether the newest slot already holds this bar's equity.
  last_slot_processed = true;
  return std::nullopt;
}

std::optional<TradeError> Backtest::enter_trade(double size,
                                                const std::optional<std::string>& tag) {
  if (std::isnan(size)) return TradeError::invalid_size(size);
  FillContext f = fill_context();
  // The entry records the order bar and the fill bar at the current fill price.
  TradeEvent entry{tag, std::nullopt, order_bar_index(f.bar_index), f.bar_index,
                   orderbook.fill_price};
  // The position is rounded on the instrument's quantity grid, so it may differ from the sum of
  // the open trades.
  position_size = round_contracts(position_size + size, f.min_qty, f.price_scale);
  // The pnl starts as NaN; mark_open_trades marks it at the entry price when the bar has no close.
  open_trades.push_back(Trade{std::move(entry), std::nullopt, size, kNaN});
  return std::nullopt;
}

// The trade is taken by value: an exit from close_part is a copy, and a whole exit is erased by
// the caller afterwards.
std::optional<TradeError> Backtest::exit_trade(Trade t, const std::optional<std::string>& tag) {
  FillContext f = fill_context();
  TradeEvent exit{tag, std::nullopt, order_bar_index(f.bar_index), f.bar_index,
                  orderbook.fill_price};
  if (auto e = t.close(std::move(exit))) return e;
  double pnl = t.pnl;
  net_profit += pnl;
  // A pnl that is not above zero, break-even included, counts as a losing trade.
  if (pnl > 0.0) {
    winning_trades += 1;
    gross_profit += pnl;
  } else {
    losing_trades += 1;
    gross_loss += std::fabs(pnl);
  }
  // Subtracting the closed size keeps position_size on the quantity grid; for example, +5 minus a
  // closed +3 gives +2.
  position_size = round_contracts(position_size - t.size, f.min_qty, f.price_scale);
  closed_trades.push_back(std::move(t));
  return std::nullopt;
}

void Backtest::signal_list(const SignalBatch& signals) {
  // One slot per bar the loop will step: reserved once, not regrown bar by bar.
  uint64_t bars_left = ctx.read([](const Ctx& c) {
    // An initialized cursor already stands on bar_index, so stepping starts after it. Example: 10
    // bars with bar_index 3 leaves 6.
    uint64_t first = c.is_initialized ? c.bar_index + 1 : 0;
    uint64_t count = c.ohlcv->len();
    return count > first ? count - first : 0;
  });
  size_t steps = size_t(std::min(signals.length, bars_left));
  equity_list.reserve(equity_list.size() + steps);
  net_equity_list.reserve(net_equity_list.size() + steps);
  size_t next = 0;
  for (uint64_t slot = 0; slot < signals.length; ++slot) {
    // Stops early when the bars run out, even if slots remain.
    if (!step()) return;
    on_bar_open();
    // `present` must be ascending with unique slots, because `next` advances at most once per slot
    // and would stall on a duplicate or a slot out of order.
    if (next < signals.present.size() && signals.present[next].first == slot) {
      signal(signals.present[next].second);
      ++next;
    }
    on_bar_close();
  }
}

void Backtest::skip(const CtxSkip& skip) {
  struct Read {
    std::optional<uint64_t> target;
    uint64_t bar_index;
    bool is_initialized;
  };
  Read r = ctx.read(
      [&](const Ctx& c) { return Read{c.skip_target(skip), c.bar_index, c.is_initialized}; });
  if (!r.target) return;
  uint64_t steps = 0;
  // From before the first bar, target + 1 steps reach the target; otherwise, for example,
  // bar_index 4 and target 7 take 3 steps. A target at or behind the cursor takes none.
  if (!r.is_initialized) {
    steps = *r.target + 1;
  } else if (*r.target > r.bar_index) {
    steps = *r.target - r.bar_index;
  }
  for (uint64_t k = 0; k < steps; ++k) {
    if (!step()) return;
    on_bar_open();
    // Skipped bars still run both halves, so queued orders fill and the equity slots are written.
    on_bar_close();
  }
}

std::vector<double> Backtest::pnl_list() const {
  std::vector<double> out;
  out.reserve(closed_trades.size());
  // Closed trades only, in closing order.
  for (const Trade& t : closed_trades) out.push_back(t.pnl);
  return out;
}

std::vector<double> Backtest::returns_list() const { return metrics::returns(equity_list); }

std::vector<Trade> Backtest::trades() const {
  std::vector<Trade> out(open_trades.begin(), open_trades.end());
  out.insert(out.end(), closed_trades.begin(), closed_trades.end());
  return out;
}

double Backtest::net_profit_pct() const {
  return metrics::pct_of_capital(net_profit, initial_capital);
}
double Backtest::gross_profit_pct() const {
  return metrics::pct_of_capital(gross_profit, initial_capital);
}
double Backtest::gross_loss_pct() const {
  return metrics::pct_of_capital(gross_loss, initial_capital);
}
double Backtest::win_rate() const {
  // Break-even trades count toward losing_trades and so lower the win rate.
  return metrics::win_rate(winning_trades, winning_trades + losing_trades);
}
double Backtest::profit_factor() const { return metrics::profit_factor(gross_profit, gross_loss); }
// Averages net profit over all closed trades.
double Backtest::avg_trade() const { return metrics::per_trade(net_profit, closed_trades.size()); }
double Backtest::avg_winning_trade() const {
  return metrics::per_trade(gross_profit, winning_trades);
}
double Backtest::avg_losing_trade() const { return metrics::per_trade(gross_loss, losing_trades); }
double Backtest::avg_win_loss_ratio() const {
  return metrics::avg_win_loss_ratio(avg_winning_trade(), avg_losing_trade());
}
double Backtest::sharpe_ratio(double rfr) const {
  return metrics::returns_sharpe(returns_list(), rfr);
}
double Backtest::sortino_ratio(double rfr) const {
  return metrics::returns_sortino(returns_list(), rfr);
}

}  // namespace vurek
