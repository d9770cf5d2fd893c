// The per-indicator runtime context: a handle on the shared Ctx record and the built-in bar
// series (prices, derived prices, bar index, last bar index, times) that every step brings up
// to date from the bar under the cursor.
//
// An indicator declares the series its step reads, `RuntimeCtx<Reads<High, Low, Close>>`; only
// those are kept and appended, only those fields of the bar are read, and reading any other one
// does not compile.
#pragma once
#include <cstdint>
#include <optional>
#include <tuple>
#include <type_traits>

#include "core/engine/ctx.hpp"
#include "runtime/series.hpp"

namespace vurek {

// ---- The twelve built-in series -------------------------------------------------------------
// Each gives its element kind and its element for a bar at an index of a store of `count` bars.

struct Open {
  using Elem = double;
  static double of(const OhlcvBar& b, uint64_t, uint64_t) { return b.open; }
};
struct High {
  using Elem = double;
  static double of(const OhlcvBar& b, uint64_t, uint64_t) { return b.high; }
};
struct Low {
  using Elem = double;
  static double of(const OhlcvBar& b, uint64_t, uint64_t) { return b.low; }
};
struct Close {
  using Elem = double;
  static double of(const OhlcvBar& b, uint64_t, uint64_t) { return b.close; }
};
struct Volume {
  using Elem = double;
  static double of(const OhlcvBar& b, uint64_t, uint64_t) { return b.volume; }
};
struct Hl2 {
  using Elem = double;
  static double of(const OhlcvBar& b, uint64_t, uint64_t) { return (b.high + b.low) * 0.5; }
};
struct Hlc3 {
  using Elem = double;
  static double of(const OhlcvBar& b, uint64_t, uint64_t) {
    return ((b.high + b.low) + b.close) / 3.0;
  }
};
struct Hlcc4 {
  using Elem = double;
  static double of(const OhlcvBar& b, uint64_t, uint64_t) {
    return (b.close + ((b.high + b.low) + b.close)) * 0.25;
  }
};
struct BarIndex {
  using Elem = std::optional<int64_t>;
  static Elem of(const OhlcvBar&, uint64_t index, uint64_t) { return int64_t(index); }
};
struct LastBarIndex {
  using Elem = std::optional<int64_t>;
  static Elem of(const OhlcvBar&, uint64_t, uint64_t count) {
    return int64_t(count > 0 ? count - 1 : 0);
  }
};
struct OpenTime {  // milliseconds since 1970-01-01 UTC
  using Elem = std::optional<int64_t>;
  static Elem of(const OhlcvBar& b, uint64_t, uint64_t) {
    return b.open_time ? Elem(b.open_time->millis()) : std::nullopt;
  }
};
struct CloseTime {  // milliseconds since 1970-01-01 UTC
  using Elem = std::optional<int64_t>;
  static Elem of(const OhlcvBar& b, uint64_t, uint64_t) {
    return b.close_time ? Elem(b.close_time->millis()) : std::nullopt;
  }
};

// The built-in series an indicator's step reads.
template <class... F>
struct Reads {};

namespace detail {
// The position of G among F (G is one of them).
template <class G, class... F>
constexpr size_t index_of() {
  constexpr bool matches[] = {std::is_same_v<G, F>...};
  size_t i = 0;
  while (!matches[i]) ++i;
  return i;
}
}  // namespace detail

template <class R = Reads<>>
class RuntimeCtx;

template <class... F>
class RuntimeCtx<Reads<F...>> {
 public:
  explicit RuntimeCtx(CtxHandle ctx) : ctx_(std::move(ctx)) {}

  template <class G>
  static constexpr bool reads = (std::is_same_v<G, F> || ...);

  // The history of a declared series.
  template <class G>
    requires reads<G>
  const Series<typename G::Elem>& get() const {
    return std::get<detail::index_of<G, F...>()>(series_);
  }
  const Series<double>& open() const
    requires reads<Open>
  {
    return get<Open>();
  }
  const Series<double>& high() const
    requires reads<High>
  {
    return get<High>();
  }
  const Series<double>& low() const
    requires reads<Low>
  {
    return get<Low>();
  }
  const Series<double>& close() const
    requires reads<Close>
  {
    return get<Close>();
  }
  const Series<double>& volume() const
    requires reads<Volume>
  {
    return get<Volume>();
  }
  const Series<double>& hl2() const
    requires reads<Hl2>
  {
    return get<Hl2>();
  }
  const Series<double>& hlc3() const
    requires reads<Hlc3>
  {
    return get<Hlc3>();
  }
  const Series<double>& hlcc4() const
    requires reads<Hlcc4>
  {
    return get<Hlcc4>();
  }
  const Series<std::optional<int64_t>>& bar_index() const
    requires reads<BarIndex>
  {
    return get<BarIndex>();
  }
  const Series<std::optional<int64_t>>& last_bar_index() const
    requires reads<LastBarIndex>
  {
    return get<LastBarIndex>();
  }
  const Series<std::optional<int64_t>>& open_time() const
    requires reads<OpenTime>
  {
    return get<OpenTime>();
  }
  const Series<std::optional<int64_t>>& close_time() const
    requires reads<CloseTime>
  {
    return get<CloseTime>();
  }

  // Appends the coming step's element to each declared series, from the bar the template
  // loaded for it. Called by the template once per step, after the source appends and before
  // the step (which sees the series only as const); never moves the cursor.
  void advance_bar() {
    std::apply([this](auto&... s) { (s.push(std::get<Slot<F>>(row_).value), ...); }, series_);
#if !defined(NDEBUG)
    ++advances_;
#endif
  }

  // Takes the elements of the coming step from the bar at the record's bar index (stepped or
  // not), so a missing bar fails before the step has appended anything. InternalError when the
  // store has no bar there.
  void load_bar() {
    ctx_.read([this](const Ctx& c) {
      SharedBars shared = c.ohlcv->share_bars();
      std::span<const OhlcvBar> bars = shared.bars();
      if (c.bar_index >= bars.size()) {
        fail("no bar at the cursor (bar index " + std::to_string(c.bar_index) + ")");
      }
      load_bar(bars[size_t(c.bar_index)], c.bar_index, bars.size());
    });
  }
  // The same from a bar a walk holds already.
  void load_bar([[maybe_unused]] const OhlcvBar& bar, [[maybe_unused]] uint64_t index,
                [[maybe_unused]] uint64_t count) {
    ((std::get<Slot<F>>(row_).value = F::of(bar, index, count)), ...);
  }

  // Every declared series, for reserving and for the per-step growth check.
  template <class Fn>
  void for_each_series(Fn&& fn) {
    std::apply([&](auto&... s) { (fn(s), ...); }, series_);
  }

#if !defined(NDEBUG)
  // advance_bar() calls since the last look.
  int take_advances() { return std::exchange(advances_, 0); }
#endif

 private:
  template <class G>
  struct Slot {
    typename G::Elem value{};
  };

  CtxHandle ctx_;
  std::tuple<Series<typename F::Elem>...> series_;
  std::tuple<Slot<F>...> row_;
#if !defined(NDEBUG)
  int advances_ = 0;
#endif
};

}  // namespace vurek
