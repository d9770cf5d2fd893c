/*
 * Exposes Signal to Python through static constructors, each forwarding to the C++ constructor of
 * the same kind. id and comment are bound as fields, so they can be set on a signal after it is
 * made.
 */
#include "core/engine/signal_py.hpp"

namespace vurek {

namespace {

Signal make_hold() { return Signal::hold(); }
Signal make_size(double size) { return Signal::size(size); }
Signal make_equity_pct(double equity_pct) { return Signal::equity_pct(equity_pct); }
Signal make_close_all() { return Signal::close_all(); }
Signal make_long() { return Signal::long_all(); }
Signal make_short() { return Signal::short_all(); }

}  // namespace

void SignalClass::define(py::ClassBuilder<SignalClass>& b) {
  b.static_method<"Hold()", &make_hold>();
  b.static_method<"Size(size)", &make_size>();
  b.static_method<"EquityPct(equity_pct)", &make_equity_pct>();
  b.static_method<"CloseAll()", &make_close_all>();
  // Long and Short are EquityPct signals of 1.0 and -1.0.
  b.static_method<"Long()", &make_long>();
  b.static_method<"Short()", &make_short>();
  b.field<&Signal::id>("id");
  b.field<&Signal::comment>("comment");
}

}  // namespace vurek
