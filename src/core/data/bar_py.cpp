/*
 * Binds OhlcvBar to the Python class of the same name. BarClass::define registers the constructor,
 * the seven fields as attributes, repr and str, and the merge, to_dict and from_dict methods, each
 * on top of a free function here. bar_from_attributes is the shared reader: from_dict calls it,
 * and the header exports it to pull a bar out of any object's attributes.
 */
#include "core/data/bar_py.hpp"

#include "py/object.hpp"

namespace vurek {

namespace {

using OptDouble = std::optional<double>;

OhlcvBar make_bar(std::optional<UtcDateTime> open_time, std::optional<UtcDateTime> close_time,
                  OptDouble open, OptDouble high, OptDouble low, OptDouble close,
                  OptDouble volume) {
  // An omitted or None price becomes NaN and an omitted time stays absent, the same as in a
  // default OhlcvBar.
  return {open_time,          close_time,           open.value_or(kNaN),  high.value_or(kNaN),
          low.value_or(kNaN), close.value_or(kNaN), volume.value_or(kNaN)};
}

std::string bar_text(const OhlcvBar& b) { return b.text(); }
// Returns a new bar and leaves both inputs unchanged.
OhlcvBar merge(const OhlcvBar& self, OhlcvBar other) { return self.merge(other); }

py::Ref to_dict(const OhlcvBar& b) {
  return py::DictBuilder()
      .put("open_time", b.open_time)
      .put("close_time", b.close_time)
      .put("open", b.open)
      .put("high", b.high)
      .put("low", b.low)
      .put("close", b.close)
      .put("volume", b.volume)
      .take();
}

OhlcvBar from_dict(PyObject* obj) { return bar_from_attributes(obj); }

}  // namespace

OhlcvBar bar_from_attributes(PyObject* obj) {
  auto time = [&](const char* name) -> OptTime {
    py::Ref v = py::attribute(obj, name);
    // A None attribute gives an absent time, and any other value must convert as a datetime.
    if (py::is_none(v.get())) return std::nullopt;
    return py::to_datetime(v.get());
  };
  // Unlike the times, prices go straight to py::to_double with no None check here.
  auto price = [&](const char* name) { return py::to_double(py::attribute(obj, name).get()); };
  OhlcvBar b;
  b.open_time = time("open_time");
  b.close_time = time("close_time");
  b.open = price("open");
  b.high = price("high");
  b.low = price("low");
  b.close = price("close");
  b.volume = price("volume");
  return b;
}

void BarClass::define(py::ClassBuilder<BarClass>& b) {
  py::constructor<BarClass, &make_bar>(b);
  b.field<&OhlcvBar::open_time>("open_time");
  b.field<&OhlcvBar::close_time>("close_time");
  b.field<&OhlcvBar::open>("open");
  b.field<&OhlcvBar::high>("high");
  b.field<&OhlcvBar::low>("low");
  b.field<&OhlcvBar::close>("close");
  b.field<&OhlcvBar::volume>("volume");
  // repr and str give the same text.
  b.unary_slot<Py_tp_repr, &bar_text>();
  b.unary_slot<Py_tp_str, &bar_text>();
  b.method<"merge($self, other)", &merge, py::Use::exclusive>();
  b.method<"to_dict($self)", &to_dict>();
  b.static_method<"from_dict(obj)", &from_dict>();
}

}  // namespace vurek
