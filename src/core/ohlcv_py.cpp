/*
 * Gives the Python Ohlcv class a constructor that makes an empty store and a len() that reports
 * the store's bar count.
 */
#include "core/ohlcv_py.hpp"

namespace vurek {

namespace {

ArcOhlcv make_empty() { return ArcOhlcv(); }
uint64_t bar_count(const ArcOhlcv& store) { return store.len(); }

}  // namespace

void OhlcvClass::define(py::ClassBuilder<OhlcvClass>& b) {
  py::constructor<OhlcvClass, &make_empty>(b);
  b.len_slot<&bar_count>();
}

}  // namespace vurek
