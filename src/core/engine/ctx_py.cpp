/*
 * Binds the Ctx record to Python, where each method reaches the record only through the handle's
 * read or write. A step made through one Ctx object is therefore seen by every object sharing that
 * handle. copy gives a new record with its own cursor, while ref shares the same one. Iteration
 * steps the shared cursor and never resets it, so a second loop over an exhausted Ctx yields
 * nothing until reset.
 */
#include "core/engine/ctx_py.hpp"

#include "core/data/bar_py.hpp"
#include "core/data/ohlcv_py.hpp"
#include "core/data/sym_py.hpp"

namespace vurek {

namespace {

// Without ohlcv an ArcOhlcv is default-constructed. The record gets its own reader cloned from the
// store, and the object keeps the store itself for the ohlcv getter.
PyCtx make_ctx(std::optional<ArcOhlcv> ohlcv, std::optional<Sym> sym) {
  ArcOhlcv store = ohlcv ? std::move(*ohlcv) : ArcOhlcv();
  Ctx record{sym ? std::move(*sym) : Sym{}, store.clone_box(), 0, false};
  return {CtxHandle(std::move(record)), std::move(store)};
}

// Steps and resets move the shared cursor: the object is only read, the record is written.
std::optional<uint64_t> next_bar(const PyCtx& c) {
  return c.ctx.write([](Ctx& x) { return x.step(); });
}
void reset_cursor(const PyCtx& c) {
  c.ctx.write([](Ctx& x) { x.reset(); });
}
void skip_to(PyCtx& c, CtxSkip rule) {
  c.ctx.write([&](Ctx& x) { x.skip(rule); });
}

// The record is read in shared use, so this fails while a write on it is in progress. The new
// object keeps the same store handle.
PyCtx copy_ctx(const PyCtx& c) {
  Ctx record = c.ctx.read([](const Ctx& x) { return x.copy(); });
  return {CtxHandle(std::move(record)), c.ohlcv};
}
// Both handles are taken as they are, so the result moves the same cursor as c.
PyCtx ref_ctx(const PyCtx& c) { return {c.ctx, c.ohlcv}; }

uint64_t bar_index(const PyCtx& c) {
  return c.ctx.read([](const Ctx& x) { return x.bar_index; });
}
bool is_initialized(const PyCtx& c) {
  return c.ctx.read([](const Ctx& x) { return x.is_initialized; });
}
OhlcvBar bar(const PyCtx& c) {
  return c.ctx.read([](const Ctx& x) { return x.bar(); });
}
Sym sym(const PyCtx& c) {
  return c.ctx.read([](const Ctx& x) { return x.sym; });
}
ArcOhlcv ohlcv(const PyCtx& c) { return c.ohlcv; }

// Python's len needs a Py_ssize_t, so a bar count beyond its range raises OverflowError instead of
// wrapping.
Py_ssize_t length(const PyCtx& c) {
  uint64_t n = c.ctx.read([](const Ctx& x) { return x.ohlcv->len(); });
  if (n > uint64_t(PY_SSIZE_T_MAX)) py::raise(PyExc_OverflowError, "bar count out of range");
  return Py_ssize_t(n);
}

// Returns the object itself, so starting an iteration does not move the cursor back to the start.
py::Ref iter(py::Object<CtxClass>& self) {
  return py::Ref::borrow(reinterpret_cast<PyObject*>(&self));
}
// The end is signalled by StopIteration, and the cursor stays on the last bar.
uint64_t iter_next(PyCtx& c) {
  std::optional<uint64_t> index = c.ctx.write([](Ctx& x) { return x.step(); });
  if (!index) py::raise(PyExc_StopIteration, "No more items");
  return *index;
}

CtxSkip skip_end() { return {CtxSkip::Kind::End, 0, {}}; }
CtxSkip skip_bars(uint64_t bars) { return {CtxSkip::Kind::Bars, bars, {}}; }
CtxSkip skip_bar_index(uint64_t index) { return {CtxSkip::Kind::BarIndex, index, {}}; }
CtxSkip skip_open_time_eq(UtcDateTime t) { return {CtxSkip::Kind::OpenTimeEq, 0, t}; }
CtxSkip skip_open_time_geq(UtcDateTime t) { return {CtxSkip::Kind::OpenTimeGeq, 0, t}; }

}  // namespace

void CtxClass::define(py::ClassBuilder<CtxClass>& b) {
  py::constructor<CtxClass, &make_ctx>(b);
  b.method<"next($self)", &next_bar>();
  b.method<"reset($self)", &reset_cursor>();
  b.method<"skip($self, skip)", &skip_to, py::Use::exclusive>();
  b.method<"copy($self)", &copy_ctx>();
  b.method<"ref($self)", &ref_ctx>();
  b.getter<&bar_index>("bar_index");
  b.getter<&is_initialized>("is_initialized");
  b.getter<&bar>("bar");
  b.getter<&sym>("sym");
  b.getter<&ohlcv>("ohlcv");
  b.len_slot<&length>();
  b.unary_slot<Py_tp_iter, &iter, py::Use::exclusive>();
  b.unary_slot<Py_tp_iternext, &iter_next, py::Use::exclusive>();
}

void CtxSkipClass::define(py::ClassBuilder<CtxSkipClass>& b) {
  b.static_method<"end()", &skip_end>();
  b.static_method<"bars(bars)", &skip_bars>();
  b.static_method<"bar_index(bar_index)", &skip_bar_index>();
  b.static_method<"open_time_eq(open_time)", &skip_open_time_eq>();
  b.static_method<"open_time_geq(open_time)", &skip_open_time_geq>();
}

}  // namespace vurek
