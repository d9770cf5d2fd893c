/*
 * Exposes Timeframe to Python: one static constructor per unit plus Unknown, from_str over
 * Timeframe::parse, and from_duration over Timeframe::from_seconds. Each unit also gets a getter
 * that yields its count only when the timeframe is of that unit. The duration getter checks
 * has_duration before asking for the length. str and repr come from text and debug_text, for
 * example "15m" and "Minutes(15)".
 */
#include "core/data/timeframe_py.hpp"

#include "py/object.hpp"

namespace vurek {

namespace {

// The argument of `from_str`: the UTF-8 bytes of any str. Lone surrogates are kept (encoded
// as they stand), so such a text parses to Unknown like any other non-ASCII text instead of
// failing to encode.
struct AnyText {
  std::string utf8;
};

}  // namespace

}  // namespace vurek

template <>
struct vurek::py::Converter<vurek::AnyText> {
  static AnyText convert(PyObject* o) { return {utf8_with_surrogates(o)}; }
};

namespace vurek {

namespace {

using Unit = Timeframe::Unit;

// Instantiated once per unit in define; the count is stored as given, so Minutes(0) is accepted.
template <Unit U>
Timeframe make(uint64_t value) {
  return Timeframe::of(U, value);
}
Timeframe make_unknown() { return Timeframe::unknown(); }
Timeframe from_str(AnyText text) { return Timeframe::parse(text.utf8); }

Timeframe from_duration(Duration d) {
  // Example: a duration held as seconds −2 and nanos 500000000 gives whole −1. That value, like
  // 0.5 s giving 0, raises ValueError below.
  int64_t whole = d.seconds + (d.seconds < 0 && d.nanos > 0 ? 1 : 0);  // truncate toward zero
  if (whole < 1) py::raise(PyExc_ValueError, "Invalid duration");
  // Example: 90 s becomes Minutes(1), since the largest unit with a nonzero quotient wins and the
  // remainder is dropped.
  return Timeframe::from_seconds(whole);
}

template <Unit U>
std::optional<uint64_t> count_if(const Timeframe& tf) {
  // Example: Minutes(15).minutes is 15, while Minutes(15).hours is None.
  if (tf.unit != U) return std::nullopt;
  return tf.count;
}
bool is_unknown(const Timeframe& tf) { return tf.unit == Unit::Unknown; }

Duration duration(const Timeframe& tf) {
  // Ticks, Ranges and Unknown have no length, so they raise ValueError here instead of reaching
  // Timeframe::duration.
  if (!tf.has_duration()) py::raise(PyExc_ValueError, "Invalid timeframe");
  return tf.duration();
}

std::string text(const Timeframe& tf) { return tf.text(); }
std::string debug_text(const Timeframe& tf) { return tf.debug_text(); }

}  // namespace

void TimeframeClass::define(py::ClassBuilder<TimeframeClass>& b) {
  b.static_method<"from_str(timeframe)", &from_str>();
  b.static_method<"Years(value)", &make<Unit::Years>>();
  b.static_method<"Months(value)", &make<Unit::Months>>();
  b.static_method<"Weeks(value)", &make<Unit::Weeks>>();
  b.static_method<"Days(value)", &make<Unit::Days>>();
  b.static_method<"Hours(value)", &make<Unit::Hours>>();
  b.static_method<"Minutes(value)", &make<Unit::Minutes>>();
  b.static_method<"Seconds(value)", &make<Unit::Seconds>>();
  b.static_method<"Ticks(value)", &make<Unit::Ticks>>();
  b.static_method<"Ranges(value)", &make<Unit::Ranges>>();
  b.static_method<"Unknown()", &make_unknown>();
  b.static_method<"from_duration(duration)", &from_duration>();
  b.getter<&count_if<Unit::Years>>("years");
  b.getter<&count_if<Unit::Months>>("months");
  b.getter<&count_if<Unit::Weeks>>("weeks");
  b.getter<&count_if<Unit::Days>>("days");
  b.getter<&count_if<Unit::Hours>>("hours");
  b.getter<&count_if<Unit::Minutes>>("minutes");
  b.getter<&count_if<Unit::Seconds>>("seconds");
  b.getter<&count_if<Unit::Ticks>>("ticks");
  b.getter<&count_if<Unit::Ranges>>("ranges");
  b.getter<&is_unknown>("unknown");
  b.getter<&duration>("duration");
  b.unary_slot<Py_tp_str, &text>();
  b.unary_slot<Py_tp_repr, &debug_text>();
}

}  // namespace vurek
