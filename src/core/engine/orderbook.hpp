// Pending orders of one backtest, filled first in, first out.
#pragma once
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "core/data/bar.hpp"

namespace vurek {

struct Order {
  uint64_t id = 0;
  double size = 0.0;               // signed: positive buys, negative sells
  std::optional<std::string> tag;  // the bar index an EquityPct order was sized on
};

class OrderBook {
 public:
  explicit OrderBook(double min_qty) : min_qty(min_qty) {}

  // Queues an order of `size`, rounded to the book's quantity grid, and returns its id.
  uint64_t place(double size, std::optional<std::string> tag);
  bool empty() const { return queue_.empty(); }
  size_t pending() const { return queue_.size(); }
  // Takes the oldest pending order off the queue; the book keeps its own copy.
  Order pop_front();
  // Every order ever placed, by id.
  const Order* find(uint64_t id) const { return id < orders_.size() ? &orders_[id] : nullptr; }

  double min_qty;                  // guard of the size rounding, the instrument's min_qty
  double price_scale = 1000000.0;  // six decimal places
  double fill_price = kNaN;        // the bar's open, or its close when orders fill on close

 private:
  std::deque<uint64_t> queue_;
  // Ids run 0, 1, 2, ... without gaps and orders are never removed, so the id is the position.
  std::vector<Order> orders_;
};

}  // namespace vurek
