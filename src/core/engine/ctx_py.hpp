// Python classes `Ctx` and `CtxSkip`: the Python face of a shared Ctx record and of its
// repositioning rules.
#pragma once
#include "core/engine/ctx.hpp"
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

struct CtxSkipClass {
  using Record = CtxSkip;
  static constexpr const char* name = "CtxSkip";
  static constexpr const char* signature = nullptr;
  static constexpr const char* type_path = nullptr;
  static void define(py::ClassBuilder<CtxSkipClass>& b);
};

// A new Ctx object on the handles' record and store, bound to the current thread.
inline py::Ref to_python(PyCtx ctx) { return py::Class<CtxClass>::wrap(std::move(ctx)); }
inline py::Ref to_python(const CtxSkip& skip) { return py::Class<CtxSkipClass>::wrap(skip); }

}  // namespace vurek

// Taking a Ctx argument: the type and thread are checked, and the result holds new handles on
// the same record and store.
template <>
struct vurek::py::Converter<vurek::PyCtx> {
  static PyCtx convert(PyObject* o) { return Class<CtxClass>::copy_of(o); }
};

// Taking a CtxSkip argument copies the rule; no thread check.
template <>
struct vurek::py::Converter<vurek::CtxSkip> {
  static CtxSkip convert(PyObject* o) { return Class<CtxSkipClass>::copy_of(o); }
};
