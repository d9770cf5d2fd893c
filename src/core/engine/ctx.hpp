// The execution context: an instrument, a reader on one bar store and the one bar cursor that
// every holder shares through CtxHandle.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>

#include "base/failure.hpp"
#include "base/use_flag.hpp"
#include "core/data/ohlcv.hpp"
#include "core/data/sym.hpp"

namespace vurek {

// A repositioning rule for the cursor.
struct CtxSkip {
  enum class Kind : uint8_t { End, Bars, BarIndex, OpenTimeEq, OpenTimeGeq };
  Kind kind = Kind::End;
  uint64_t count = 0;  // Bars: bars forward; BarIndex: the index
  UtcDateTime time;    // OpenTimeEq / OpenTimeGeq
};

struct Ctx {
  Sym sym;
  std::unique_ptr<OhlcvReader> ohlcv;
  uint64_t bar_index = 0;
  bool is_initialized = false;

  // The cursor step rule: the first step goes to bar 0, each later one to bar_index + 1; a step
  // that would reach the bar count changes nothing and yields nothing.
  std::optional<uint64_t> step() { return step_within(ohlcv->len()); }
  // The same rule on a store known to hold `count` bars.
  std::optional<uint64_t> step_within(uint64_t count) {
    if (is_initialized && bar_index == UINT64_MAX) return std::nullopt;  // nothing lies beyond
    uint64_t candidate = is_initialized ? bar_index + 1 : 0;
    if (candidate >= count) return std::nullopt;
    bar_index = candidate;
    is_initialized = true;
    return candidate;
  }
  void reset() {
    bar_index = 0;
    is_initialized = false;
  }
  // The bar under the cursor; InternalError when there is none.
  OhlcvBar bar() const {
    std::optional<OhlcvBar> b = ohlcv->get(bar_index);
    if (!b) fail("no bar at the cursor (bar index " + std::to_string(bar_index) + ")");
    return *b;
  }
  // Where a skip lands, bounded by the last bar; none on a store without bars.
  std::optional<uint64_t> skip_target(const CtxSkip& skip) const;
  // Moves the cursor by the skip target rule; leaves it alone on a store without bars.
  void skip(const CtxSkip& skip) {
    if (auto target = skip_target(skip)) bar_index = *target;
  }
  // A new record with its own cursor at the same place, over the same store.
  Ctx copy() const { return {sym, ohlcv->clone_box(), bar_index, is_initialized}; }
};

// An InternalError "already borrowed" / "already mutably borrowed".
[[noreturn]] void refuse_ctx_use(Use use);

// The shared reference to one Ctx record: a plain (single-threaded) count and a use flag that
// admits many readers or one writer. Every holder takes the record only for one operation.
class CtxHandle {
 public:
  explicit CtxHandle(Ctx ctx) : cell_(new Cell{1, {}, std::move(ctx)}) {}
  CtxHandle(const CtxHandle& other) : cell_(other.cell_) { ++cell_->refs; }
  CtxHandle(CtxHandle&& other) noexcept : cell_(other.cell_) { other.cell_ = nullptr; }
  CtxHandle& operator=(CtxHandle other) noexcept {
    std::swap(cell_, other.cell_);
    return *this;
  }
  ~CtxHandle() {
    if (cell_ && --cell_->refs == 0) delete cell_;
  }

  // Runs `f(const Ctx&)` in shared use, `f(Ctx&)` in exclusive use; a conflicting use is an
  // InternalError "already mutably borrowed" / "already borrowed".
  template <class F>
  decltype(auto) read(F&& f) const {
    UseScope held(cell_->use, Use::shared);
    return f(static_cast<const Ctx&>(cell_->ctx));
  }
  template <class F>
  decltype(auto) write(F&& f) const {
    UseScope held(cell_->use, Use::exclusive);
    return f(cell_->ctx);
  }

 private:
  struct Cell {
    size_t refs;
    UseFlag<int32_t, &refuse_ctx_use> use;
    Ctx ctx;
  };
  Cell* cell_;
};

}  // namespace vurek
