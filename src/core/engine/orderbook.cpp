/*
 * Appends each order to the id-indexed list and queues its id. pop_front takes the id off the
 * queue and looks up its record, failing if the id has none.
 */
#include "core/engine/orderbook.hpp"

#include "base/failure.hpp"
#include "core/engine/rounding.hpp"

namespace vurek {

uint64_t OrderBook::place(double size, std::optional<std::string> tag) {
  uint64_t id = orders_.size();
  orders_.push_back({id, round_contracts(size, min_qty, price_scale), std::move(tag)});
  queue_.push_back(id);
  return id;
}

Order OrderBook::pop_front() {
  uint64_t id = queue_.front();
  queue_.pop_front();
  const Order* order = find(id);
  if (!order) fail("Order should exist");
  return *order;
}

}  // namespace vurek
