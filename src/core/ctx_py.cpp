#include "core/ctx_py.hpp"

#include "core/ohlcv_py.hpp"

namespace vurek {

namespace {

PyCtx make_ctx(std::optional<ArcOhlcv> ohlcv) {
  ArcOhlcv store = ohlcv ? *ohlcv : ArcOhlcv();
  Ctx record{Sym{}, store.clone_box(), 0, false};
  return {CtxHandle(std::move(record)), store};
}

}  // namespace

void CtxClass::define(py::ClassBuilder<CtxClass>& b) {
  // Placeholder until the full class lands: (ohlcv=None) only.
  py::constructor<CtxClass, &make_ctx>(b);
}

}  // namespace vurek
