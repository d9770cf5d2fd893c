/*
 * Binds trades to Python as read-only objects: fields are exposed through getters, and to_dict
 * turns a trade or an event into a plain dict, with a missing entry or exit as None.
 * TradeDirection acts like a small enum. Its repr names the member, int gives 1 or -1, and it
 * compares equal to a direction or to an integer of the same value.
 */
#include "core/engine/trade_py.hpp"

#include "py/object.hpp"

namespace vurek {

namespace {

py::Ref event_dict(const TradeEvent& e) {
  return py::DictBuilder()
      .put("id", e.id)
      .put("order_bar_index", e.order_bar_index)
      .put("fill_bar_index", e.fill_bar_index)
      .put("price", e.price)
      .put("comment", e.comment)
      .take();
}

py::Ref optional_event_dict(const std::optional<TradeEvent>& e) {
  return e ? event_dict(*e) : py::none();
}

py::Ref trade_dict(const Trade& t) {
  return py::DictBuilder()
      .put("size", t.size)
      .put("pnl", t.pnl)
      .put("entry", optional_event_dict(t.entry))
      .put("exit", optional_event_dict(t.exit))
      .take();
}

TradeDirection trade_direction(const Trade& t) { return t.direction(); }
bool trade_is_active(const Trade& t) { return t.is_active(); }
bool trade_is_closed(const Trade& t) { return t.is_closed(); }

std::string direction_repr(const TradeDirection& d) {
  return d == TradeDirection::Long ? "TradeDirection.Long" : "TradeDirection.Short";
}
// The enum's underlying values make Long 1 and Short -1.
int64_t direction_int(const TradeDirection& d) { return int64_t(d); }

// Equal to another direction or to anything that converts to a signed 64-bit integer; anything
// else is left to the other operand.
std::optional<bool> direction_equals(const TradeDirection& d, PyObject* other) {
  using Dir = py::Class<TradeDirectionClass>;
  // Checked first, so that a direction is compared by value rather than through conversion to an
  // integer.
  if (Dir::is_instance(other)) return d == Dir::copy_of(other);
  std::optional<int64_t> theirs = py::int64_if_convertible(other);
  if (!theirs) return std::nullopt;
  // On this path TradeDirection.Short == -1 is true.
  return direction_int(d) == *theirs;
}

}  // namespace

void TradeClass::define(py::ClassBuilder<TradeClass>& b) {
  b.field_getter<&Trade::size>(
      "size",
      "the direction and the number of contracts traded in the closed trade. If the value is > "
      "0, the market position was long. If the value is < 0, the market position was short.");
  b.field_getter<&Trade::entry>("entry");
  b.field_getter<&Trade::exit>("exit");
  // pnl reads NaN for a trade that was never marked or closed.
  b.field_getter<&Trade::pnl>("pnl");
  b.getter<&trade_direction>("direction");
  b.getter<&trade_is_active>("is_active");
  b.getter<&trade_is_closed>("is_closed");
  // Nests the entry and exit dicts built by event_dict, so both to_dict methods give events the
  // same keys.
  b.method<"to_dict($self)", &trade_dict>();
}

void TradeEventClass::define(py::ClassBuilder<TradeEventClass>& b) {
  b.field_getter<&TradeEvent::id>("id");
  b.field_getter<&TradeEvent::order_bar_index>("order_bar_index");
  b.field_getter<&TradeEvent::fill_bar_index>("fill_bar_index");
  b.field_getter<&TradeEvent::price>("price");
  b.field_getter<&TradeEvent::comment>("comment");
  b.method<"to_dict($self)", &event_dict>();
}

void TradeDirectionClass::define(py::ClassBuilder<TradeDirectionClass>& b) {
  // The repr text matches the class attributes Long and Short defined below.
  b.unary_slot<Py_tp_repr, &direction_repr>();
  b.unary_slot<Py_nb_int, &direction_int>();
  b.equality_slot<&direction_equals>();
  b.attribute("Long", [] { return TradeDirection::Long; });
  b.attribute("Short", [] { return TradeDirection::Short; });
}

}  // namespace vurek
