// Python class `Ctx`: the Python face of a shared Ctx record.
#pragma once
#include "core/ctx.hpp"
#include "py/class.hpp"

namespace vurek {

// The state of one Python Ctx object: a handle on the record and one on the same store.
struct PyCtx {
  CtxHandle ctx;
  ArcOhlcv ohlcv;
};

struct CtxClass {
  using Record = PyCtx;
  static constexpr const char* name = "Ctx";
  static constexpr const char* signature = "(ohlcv=None, sym=None)";
  static constexpr const char* type_path = "vurek_core::ctx_py::PyCtx";
  static void define(py::ClassBuilder<CtxClass>& b);
};

inline py::Ref to_python(PyCtx ctx) { return py::Class<CtxClass>::wrap(std::move(ctx)); }

}  // namespace vurek

// Taking a Ctx argument: the type and thread are checked, and the result holds new handles on
// the same record and store.
template <>
struct vurek::py::Converter<vurek::PyCtx> {
  static PyCtx convert(PyObject* o) { return Class<CtxClass>::copy_of(o); }
};
