/*
 * Exposes a shared bar store to Python as the class `Ohlcv`: each helper below adapts one store
 * operation, and `define` registers them as methods, properties, column getters and the
 * constructor, `[]` and `len` slots. Readers take the store's read lock through `read` or its
 * column and snapshot calls, while every mutator changes the bars inside one `write` call, so no
 * caller sees a half-done change. Mutators are registered with `py::Use::exclusive`. Results such
 * as slices, heads, tails and resamples are new stores that carry the source's timeframe or the
 * requested one.
 */
#include "core/data/ohlcv_py.hpp"

#include <algorithm>

#include "core/data/bar_py.hpp"
#include "core/data/columns_py.hpp"
#include "core/data/resample.hpp"
#include "core/data/sort.hpp"
#include "core/data/timeframe_py.hpp"
#include "py/list.hpp"
#include "py/object.hpp"

namespace vurek {

namespace {}  // namespace

}  // namespace vurek

namespace vurek {

namespace {

// Backs the no-argument constructor: a store with no bars.
ArcOhlcv make_empty() { return ArcOhlcv(); }

ArcOhlcv from_bars(std::vector<OhlcvBar> bars) { return ArcOhlcv(std::move(bars)); }

Timeframe get_timeframe(const ArcOhlcv& s) {
  // The timeframe is read and written under the store's lock like the bars, so it changes with
  // them as one store.
  return s.read([](const Ohlcv& o) { return o.timeframe; });
}
void set_timeframe(ArcOhlcv& s, Timeframe tf) {
  s.write([&](Ohlcv& o) { o.timeframe = tf; });
}

std::vector<OptTime> open_times(const ArcOhlcv& s) { return s.open_time(); }
std::vector<OptTime> close_times(const ArcOhlcv& s) { return s.close_time(); }
std::vector<double> opens(const ArcOhlcv& s) { return s.open(); }
std::vector<double> highs(const ArcOhlcv& s) { return s.high(); }
std::vector<double> lows(const ArcOhlcv& s) { return s.low(); }
std::vector<double> closes(const ArcOhlcv& s) { return s.close(); }
std::vector<double> volumes(const ArcOhlcv& s) { return s.volume(); }
// A copy of the whole bar list, taken under one read lock.
std::vector<OhlcvBar> all_bars(const ArcOhlcv& s) { return s.bars_snapshot(); }

// Resolves the slice as `slice.indices` does and applies its step; a negative step is refused.
ArcOhlcv slice(const ArcOhlcv& s, py::SliceArg arg) {
  // Bounds with `__index__` may run Python code, so they are read before the store is locked.
  py::SliceBounds b = py::unpack_slice(arg);
  // Refused before any locking; zero and positive steps go on.
  if (b.step < 0) fail("Negative step is not supported");
  return s.read([&](const Ohlcv& o) {
    // Clamps start and stop to the bar count; for slice(1, None, 2) on 6 bars this gives start 1,
    // stop 6, step 2.
    py::adjust_slice(b, o.bars.size());
    // With a positive step, a start past the stop after clamping (such as slice(5, 2)) fails here
    // instead of giving an empty store.
    if (b.start > b.stop) fail(range_start_text(uint64_t(b.start), uint64_t(b.stop)));
    std::vector<OhlcvBar> picked;
    // Reserves ceil((stop - start) / step) bars: (6 - 1 - 1) / 2 + 1 = 3 for the example above.
    if (b.stop > b.start) picked.reserve(size_t((b.stop - b.start - 1) / b.step + 1));
    // The step is capped at the distance to `stop`, so a huge step ends the loop at `stop` instead
    // of pushing `i` past the end of Py_ssize_t; the example picks bars 1, 3 and 5.
    for (Py_ssize_t i = b.start; i < b.stop; i += std::min(b.step, b.stop - i)) {
      picked.push_back(o.bars[size_t(i)]);
    }
    // The slice keeps the source's timeframe.
    return ArcOhlcv(std::move(picked), o.timeframe);
  });
}

ArcOhlcv head(const ArcOhlcv& s, uint64_t count) {
  // The first `count` bars, or all of them when the store is shorter.
  std::vector<OhlcvBar> bars = s.bars_range(0, count);
  return ArcOhlcv(std::move(bars), get_timeframe(s));
}

ArcOhlcv tail(const ArcOhlcv& s, uint64_t count) {
  return s.read([&](const Ohlcv& o) {
    // `count` is clamped to the bar count, so 3 on 10 bars copies bars 7 to 9 and a count beyond
    // the size copies all of them.
    size_t take = size_t(std::min<uint64_t>(count, o.bars.size()));
    return ArcOhlcv(std::vector<OhlcvBar>(o.bars.end() - ptrdiff_t(take), o.bars.end()),
                    o.timeframe);
  });
}

// Bound to both `copy` and `ref`; it returns a copy of the handle itself, with no bar copied here.
ArcOhlcv new_handle(const ArcOhlcv& s) { return s; }

void extend(ArcOhlcv& self, ArcOhlcv other) {
  // Extending a store by itself takes the snapshot branch below.
  if (self.same_store(other)) {
    // One lock on both sides: appending a copy of the bars as they were keeps it from waiting
    // on itself.
    std::vector<OhlcvBar> bars = other.bars_snapshot();
    self.write([&](Ohlcv& o) { o.bars.insert(o.bars.end(), bars.begin(), bars.end()); });
    return;
  }
  // For two stores, self's write lock is held while other's read lock is taken, so the bars go
  // straight across without a snapshot.
  self.write([&](Ohlcv& o) {
    other.read(
        [&](const Ohlcv& src) { o.bars.insert(o.bars.end(), src.bars.begin(), src.bars.end()); });
  });
}

ArcOhlcv resample(const ArcOhlcv& s, Timeframe timeframe, bool align_utc) {
  return resample_store(s, timeframe, align_utc);
}

// Sorting runs under the store's write lock inside `sort_store`.
void sort(ArcOhlcv& s, bool ascending) { sort_store(s, ascending); }

void reverse(ArcOhlcv& s) {
  s.write([](Ohlcv& o) { std::reverse(o.bars.begin(), o.bars.end()); });
}

void clear(ArcOhlcv& s) {
  s.write([](Ohlcv& o) { o.bars.clear(); });
}

// Removes and returns the last bar; an empty store gives None rather than failing.
std::optional<OhlcvBar> pop(ArcOhlcv& s) {
  return s.write([](Ohlcv& o) -> std::optional<OhlcvBar> {
    if (o.bars.empty()) return std::nullopt;
    OhlcvBar last = o.bars.back();
    o.bars.pop_back();
    return last;
  });
}

std::optional<OhlcvBar> shift(ArcOhlcv& s) {
  return s.write([](Ohlcv& o) -> std::optional<OhlcvBar> {
    if (o.bars.empty()) return std::nullopt;
    OhlcvBar first = o.bars.front();
    // Erasing the front moves every other bar down one place, so shift costs time in proportion to
    // the store's size.
    o.bars.erase(o.bars.begin());
    return first;
  });
}

void push(ArcOhlcv& s, OhlcvBar bar) {
  s.write([&](Ohlcv& o) { o.bars.push_back(bar); });
}

void push_many(ArcOhlcv& s, std::vector<OhlcvBar> bars) {
  s.write([&](Ohlcv& o) { o.bars.insert(o.bars.end(), bars.begin(), bars.end()); });
}

ArcOhlcv from_pandas(PyObject* df, std::optional<Timeframe> timeframe) {
  return store_from_columns(df, timeframe);
}

py::Ref to_pandas(const ArcOhlcv& s) { return store_to_pandas(s); }

py::Ref sanity_check(const ArcOhlcv& s) {
  // Notes come in index order from the store's own check.
  std::vector<std::string> messages = s.sanity_check();
  py::Ref list = py::to_python(messages);
  py::Ref ok = py::from_bool(messages.empty());
  // Returns (ok, notes), where ok is True exactly when the list of notes is empty.
  return py::tuple_of(std::move(ok), std::move(list));
}

// `obj[index]` goes through `bar_at` with a 32-bit index; an empty optional comes back when it
// gives no bar.
std::optional<OhlcvBar> item(const ArcOhlcv& s, int32_t index) { return s.bar_at(index); }

uint64_t bar_count(const ArcOhlcv& s) { return s.len(); }

}  // namespace

void OhlcvClass::define(py::ClassBuilder<OhlcvClass>& b) {
  b.static_method<"from_bars(bars)", &from_bars>();
  b.property<&get_timeframe, &set_timeframe>("timeframe");
  b.getter<&open_times>("open_time");
  b.getter<&close_times>("close_time");
  b.getter<&opens>("open");
  b.getter<&highs>("high");
  b.getter<&lows>("low");
  b.getter<&closes>("close");
  b.getter<&volumes>("volume");
  b.getter<&all_bars>("bars");
  b.method<"slice($self, slice)", &slice>();
  b.method<"head($self, count)", &head>();
  b.method<"tail($self, count)", &tail>();
  b.method<"copy($self)", &new_handle>();
  // Each method that changes the bars is registered with exclusive use of `self`.
  b.method<"extend($self, other)", &extend, py::Use::exclusive>();
  b.method<"resample($self, timeframe, align_utc)", &resample>();
  b.method<"sort($self, ascending)", &sort, py::Use::exclusive>();
  b.method<"reverse($self)", &reverse, py::Use::exclusive>();
  b.method<"clear($self)", &clear, py::Use::exclusive>();
  b.method<"pop($self)", &pop, py::Use::exclusive>();
  b.method<"shift($self)", &shift, py::Use::exclusive>();
  b.method<"push($self, bar)", &push, py::Use::exclusive>();
  b.method<"push_many($self, bars)", &push_many, py::Use::exclusive>();
  b.static_method<"from_pandas(df, timeframe=None)", &from_pandas>();
  b.method<"to_pandas($self)", &to_pandas>();
  b.method<"sanity_check($self)", &sanity_check>();
  b.method<"ref($self)", &new_handle>();
  // The constructor is registered after the methods; `Ohlcv()` takes no arguments, as the class
  // signature "()" states.
  py::constructor<OhlcvClass, &make_empty>(b);
  b.getitem_slot<&item>("index");
  b.len_slot<&bar_count>();
}

}  // namespace vurek
