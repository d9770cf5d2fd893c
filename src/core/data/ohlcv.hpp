// The bar store: bars of one instrument in insertion order, shared through an atomically
// counted handle and guarded by one reader-writer lock per store.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/use_flag.hpp"
#include "core/data/bar.hpp"
#include "core/data/timeframe.hpp"

namespace vurek {

// An InternalError "the bar store is in use by another operation", for either use.
[[noreturn]] void refuse_store_use(Use use);

// The store's reader-writer lock: many readers or one writer. A store is shared by holders on
// any thread, so its word is atomic; no store lock is ever held across calls or while Python
// code runs, so it is never contended.
using RwLock = UseFlag<std::atomic<int32_t>, &refuse_store_use>;

// The store record behind the lock.
struct Ohlcv {
  std::vector<OhlcvBar> bars;
  Timeframe timeframe;
};

// The bars of a store under its read lock, held until the view is dropped. For walks that run
// no Python code in between, so nothing can want the write lock meanwhile.
class SharedBars {
 public:
  SharedBars(std::span<const OhlcvBar> bars, RwLock* lock) : bars_(bars), lock_(lock) {}
  SharedBars(SharedBars&& other) noexcept
      : bars_(other.bars_), lock_(std::exchange(other.lock_, nullptr)) {}
  SharedBars& operator=(SharedBars&&) = delete;
  ~SharedBars() {
    if (lock_) lock_->release(Use::shared);
  }
  std::span<const OhlcvBar> bars() const { return bars_; }

 private:
  std::span<const OhlcvBar> bars_;
  RwLock* lock_;
};

// The seven columns of a store, all projected from one reading of its bars.
struct BarColumns {
  std::vector<OptTime> open_time;
  std::vector<OptTime> close_time;
  std::vector<double> open;
  std::vector<double> high;
  std::vector<double> low;
  std::vector<double> close;
  std::vector<double> volume;
};

// The failure text of a bar range whose start lies beyond its end.
std::string range_start_text(uint64_t start, uint64_t end);

// The read interface through which a Ctx reads bars; ArcOhlcv is its only implementation.
class OhlcvReader {
 public:
  virtual ~OhlcvReader() = default;
  // A diagnostic text naming the handle and its field; nothing relies on its form.
  virtual std::string debug_text() const = 0;
  virtual uint64_t len() const = 0;
  virtual std::optional<OhlcvBar> get(uint64_t index) const = 0;
  // Every bar under the read lock, without copying; the lock is held until the view is dropped.
  virtual SharedBars share_bars() const = 0;
  // A negative index counts from the end.
  virtual std::optional<OhlcvBar> bar_at(int32_t index) const = 0;
  // InternalError when end < start or end > len().
  virtual std::vector<OhlcvBar> bars_range(uint64_t start, uint64_t end) const = 0;
  virtual std::vector<OhlcvBar> bars_snapshot() const = 0;
  virtual std::unique_ptr<OhlcvReader> clone_box() const = 0;
  virtual std::vector<OptTime> open_time() const = 0;
  virtual std::vector<OptTime> close_time() const = 0;
  virtual std::vector<double> open() const = 0;
  virtual std::vector<double> high() const = 0;
  virtual std::vector<double> low() const = 0;
  virtual std::vector<double> close() const = 0;
  virtual std::vector<double> volume() const = 0;
  // The problems a user would want to fix before trusting the bars; empty when there are none.
  virtual std::vector<std::string> sanity_check() const = 0;
  // First bar, in stored order, whose open time is present and equal to / not earlier than t.
  virtual std::optional<uint64_t> bar_index_open_time_eq(const UtcDateTime& t) const = 0;
  virtual std::optional<uint64_t> bar_index_open_time_geq(const UtcDateTime& t) const = 0;
};

// The shared handle of one store; copies share the bars, the last one frees them.
class ArcOhlcv final : public OhlcvReader {
 public:
  explicit ArcOhlcv(std::vector<OhlcvBar> bars = {}, Timeframe timeframe = {});

  bool same_store(const ArcOhlcv& other) const { return inner_ == other.inner_; }
  long holders() const { return inner_.use_count(); }

  // Runs `f(const Ohlcv&)` under the read lock, `f(Ohlcv&)` under the write lock.
  template <class F>
  decltype(auto) read(F&& f) const {
    UseScope held(inner_->lock, Use::shared);
    return f(static_cast<const Ohlcv&>(inner_->data));
  }
  template <class F>
  decltype(auto) write(F&& f) const {
    UseScope held(inner_->lock, Use::exclusive);
    return f(inner_->data);
  }

  std::string debug_text() const override;
  uint64_t len() const override;
  std::optional<OhlcvBar> get(uint64_t index) const override;
  SharedBars share_bars() const override;
  std::optional<OhlcvBar> bar_at(int32_t index) const override;
  std::vector<OhlcvBar> bars_range(uint64_t start, uint64_t end) const override;
  std::vector<OhlcvBar> bars_snapshot() const override;
  std::unique_ptr<OhlcvReader> clone_box() const override;
  std::vector<OptTime> open_time() const override;
  std::vector<OptTime> close_time() const override;
  std::vector<double> open() const override;
  std::vector<double> high() const override;
  std::vector<double> low() const override;
  std::vector<double> close() const override;
  std::vector<double> volume() const override;
  std::vector<std::string> sanity_check() const override;
  std::optional<uint64_t> bar_index_open_time_eq(const UtcDateTime& t) const override;
  std::optional<uint64_t> bar_index_open_time_geq(const UtcDateTime& t) const override;
  // All seven columns under one read lock, so they describe the same bars.
  BarColumns columns() const;

 private:
  struct Cell {
    RwLock lock;
    Ohlcv data;
  };
  template <class T>
  std::vector<T> column(T OhlcvBar::*field) const;

  std::shared_ptr<Cell> inner_;
};

}  // namespace vurek
