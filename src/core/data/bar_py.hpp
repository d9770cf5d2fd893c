// Python class `OhlcvBar`.
#pragma once
#include "core/data/bar.hpp"
#include "py/class.hpp"

namespace vurek {

struct BarClass {
  using Record = OhlcvBar;
  static constexpr const char* name = "OhlcvBar";
  static constexpr const char* signature =
      "(open_time=None, close_time=None, open=None, high=None, low=None, close=None, volume=None)";
  static constexpr const char* type_path = nullptr;
  static void define(py::ClassBuilder<BarClass>& b);
};

inline py::Ref to_python(const OhlcvBar& bar) { return py::Class<BarClass>::wrap(bar); }

// Reads the seven attributes of any object, as `OhlcvBar.from_dict` does.
OhlcvBar bar_from_attributes(PyObject* obj);

}  // namespace vurek

template <>
struct vurek::py::Converter<vurek::OhlcvBar> {
  static OhlcvBar convert(PyObject* o) { return Class<BarClass>::copy_of(o); }
};
