// Python class `Timeframe`.
#pragma once
#include "core/data/timeframe.hpp"
#include "py/class.hpp"

namespace vurek {

// Binding description for Timeframe; its constructors and getters are registered in
// TimeframeClass::define.
struct TimeframeClass {
  using Record = Timeframe;
  static constexpr const char* name = "Timeframe";
  static constexpr const char* signature = nullptr;
  static constexpr const char* type_path = nullptr;
  static void define(py::ClassBuilder<TimeframeClass>& b);
};

inline py::Ref to_python(const Timeframe& tf) { return py::Class<TimeframeClass>::wrap(tf); }

}  // namespace vurek

template <>
struct vurek::py::Converter<vurek::Timeframe> {
  // A Timeframe argument arrives as a plain Timeframe value, so the callee holds no Python object.
  static Timeframe convert(PyObject* o) { return Class<TimeframeClass>::copy_of(o); }
};
