// Python class `Signal`: values made by its static constructors and presets.
#pragma once
#include "core/engine/signal.hpp"
#include "py/class.hpp"

namespace vurek {

struct SignalClass {
  using Record = Signal;
  static constexpr const char* name = "Signal";
  static constexpr const char* signature = nullptr;
  static constexpr const char* type_path = nullptr;
  static void define(py::ClassBuilder<SignalClass>& b);
};

inline py::Ref to_python(const Signal& s) { return py::Class<SignalClass>::wrap(s); }

}  // namespace vurek

// Taking a Signal argument copies it, texts included.
template <>
struct vurek::py::Converter<vurek::Signal> {
  static Signal convert(PyObject* o) { return Class<SignalClass>::copy_of(o); }
};
