// Python class `Ohlcv`: one handle on a bar store.
#pragma once
#include "core/data/ohlcv.hpp"
#include "py/class.hpp"

namespace vurek {

struct OhlcvClass {
  using Record = ArcOhlcv;
  static constexpr const char* name = "Ohlcv";
  static constexpr const char* signature = "()";
  static constexpr const char* type_path = nullptr;
  static void define(py::ClassBuilder<OhlcvClass>& b);
};

inline py::Ref to_python(ArcOhlcv store) { return py::Class<OhlcvClass>::wrap(std::move(store)); }

}  // namespace vurek

// Taking an Ohlcv argument gives a new handle on the same store.
template <>
struct vurek::py::Converter<vurek::ArcOhlcv> {
  static ArcOhlcv convert(PyObject* o) { return Class<OhlcvClass>::copy_of(o); }
};
