/*
 * Exposes the engine's trades, trade events and trade directions to Python. TradeClass and
 * TradeEventClass give read-only getters over their fields, plus `to_dict` methods that build
 * plain dicts through `trade_dict` and `event_dict`; a trade's dict nests its entry and exit
 * events. TradeDirectionClass gives a repr, int conversion, `==`/`!=` and the `Long` and `Short`
 * class attributes. The dict builders share `put`, which turns a failed insert into a thrown
 * `py::PyError`.
 */
#include "core/trade_py.hpp"

namespace vurek {

namespace {

void put(const py::Ref& dict, const char* key, py::Ref value) {
  // A negative return means the insert failed with a Python error pending; throwing carries that
  // failure out of the dict builder.
  if (PyDict_SetItemString(dict.get(), key, value.get()) < 0) throw py::PyError{};
}

py::Ref event_dict(const TradeEvent& e) {
  py::Ref dict = py::check(py::Ref::steal(PyDict_New()));
  put(dict, "id", py::to_python(e.id));
  put(dict, "order_bar_index", py::to_python(e.order_bar_index));
  put(dict, "fill_bar_index", py::to_python(e.fill_bar_index));
  put(dict, "price", py::to_python(e.price));
  put(dict, "comment", py::to_python(e.comment));
  return dict;
}

py::Ref optional_event_dict(const std::optional<TradeEvent>& e) {
  // An absent entry or exit becomes None rather than a missing key, so every trade dict has the
  // same four keys.
  return e ? event_dict(*e) : py::none();
}

py::Ref trade_dict(const Trade& t) {
  py::Ref dict = py::check(py::Ref::steal(PyDict_New()));
  put(dict, "size", py::to_python(t.size));
  put(dict, "pnl", py::to_python(t.pnl));
  put(dict, "entry", optional_event_dict(t.entry));
  put(dict, "exit", optional_event_dict(t.exit));
  return dict;
}

TradeDirection trade_direction(const Trade& t) { return t.direction(); }
bool trade_is_active(const Trade& t) { return t.is_active(); }
bool trade_is_closed(const Trade& t) { return t.is_closed(); }

std::string direction_repr(const TradeDirection& d) {
  return d == TradeDirection::Long ? "TradeDirection.Long" : "TradeDirection.Short";
}
// The enum's underlying value; both `nb_int` and the comparison below go through it.
int64_t direction_int(const TradeDirection& d) { return int64_t(d); }

// `==` and `!=` against another direction or anything that converts to a signed 64-bit
// integer; everything else is left to the interpreter.
PyObject* direction_compare(PyObject* self, PyObject* other, int op) {
  using Dir = py::Class<TradeDirectionClass>;
  // Ordering operators, and a self that is not a direction, give NotImplemented so the interpreter
  // tries the reflected operation or its default.
  if ((op != Py_EQ && op != Py_NE) || !Dir::is_instance(self)) Py_RETURN_NOTIMPLEMENTED;
  return py::guard(
      [&]() -> PyObject* {
        int64_t mine = direction_int(Dir::copy_of(self));
        int64_t theirs = 0;
        if (Dir::is_instance(other)) {
          theirs = direction_int(Dir::copy_of(other));
        } else {
          long long v = PyLong_AsLongLong(other);
          // -1 is also a valid integer, so only a pending error marks failure (a non-integer or an
          // overflow). Clearing it and returning NotImplemented makes `Long == "x"` fall back to
          // the interpreter's default, False, instead of raising.
          if (v == -1 && PyErr_Occurred()) {
            PyErr_Clear();
            Py_RETURN_NOTIMPLEMENTED;
          }
          theirs = v;
        }
        bool equal = mine == theirs;
        // `release` hands the new reference to the interpreter as the slot's result.
        return py::from_bool(op == Py_EQ ? equal : !equal).release();
      },
      (PyObject*)nullptr);
}

}  // namespace

void TradeClass::define(py::ClassBuilder<TradeClass>& b) {
  b.field_getter<&Trade::size>(
      "size",
      "the direction and the number of contracts traded in the closed trade. If the value is > "
      "0, the market position was long. If the value is < 0, the market position was short.");
  b.field_getter<&Trade::entry>("entry");
  b.field_getter<&Trade::exit>("exit");
  b.field_getter<&Trade::pnl>("pnl");
  b.getter<&trade_direction>("direction");
  b.getter<&trade_is_active>("is_active");
  b.getter<&trade_is_closed>("is_closed");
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
  b.unary_slot<Py_tp_repr, &direction_repr>();
  b.unary_slot<Py_nb_int, &direction_int>();
  // A comparison without a hash makes the instances unhashable.
  b.raw_slot(Py_tp_richcompare, reinterpret_cast<void*>(&direction_compare));
  b.attribute("Long", [] { return TradeDirection::Long; });
  b.attribute("Short", [] { return TradeDirection::Short; });
}

}  // namespace vurek
