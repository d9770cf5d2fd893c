// Python classes `Trade`, `TradeEvent` and `TradeDirection`: read-only copies of trade records.
#pragma once
#include "core/engine/trade.hpp"
#include "py/class.hpp"

namespace vurek {

// Record names the C++ type the Python class holds; for Trade, the fields are exposed only through
// getters.
struct TradeClass {
  using Record = Trade;
  static constexpr const char* name = "Trade";
  static constexpr const char* signature = nullptr;
  static constexpr const char* type_path = nullptr;
  static void define(py::ClassBuilder<TradeClass>& b);
};

struct TradeEventClass {
  using Record = TradeEvent;
  static constexpr const char* name = "TradeEvent";
  static constexpr const char* signature = nullptr;
  static constexpr const char* type_path = nullptr;
  static void define(py::ClassBuilder<TradeEventClass>& b);
};

// A direction is held as the int8_t enum itself, so its Python object carries only the value 1 or
// -1.
struct TradeDirectionClass {
  using Record = TradeDirection;
  static constexpr const char* name = "TradeDirection";
  static constexpr const char* signature = nullptr;
  static constexpr const char* type_path = nullptr;
  static void define(py::ClassBuilder<TradeDirectionClass>& b);
};

// These turn engine records into the Python objects bound in trade_py.cpp.
inline py::Ref to_python(const Trade& t) { return py::Class<TradeClass>::wrap(t); }
inline py::Ref to_python(const TradeEvent& e) { return py::Class<TradeEventClass>::wrap(e); }
// Taken by value, since TradeDirection is a one-byte enum.
inline py::Ref to_python(TradeDirection d) { return py::Class<TradeDirectionClass>::wrap(d); }

}  // namespace vurek
