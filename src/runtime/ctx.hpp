// The per-indicator runtime context: a handle on the shared Ctx record and the twelve built-in
// series (prices, derived prices, bar index, last bar index, times) that every step brings up
// to date from the bar under the cursor.
#pragma once
#include <cstdint>
#include <optional>

#include "core/ctx.hpp"
#include "runtime/series.hpp"

namespace vurek {

// The elements one step appends to the twelve series, in field order.
struct BarRow {
  double open, high, low, close, volume, hl2, hlc3, hlcc4;
  int64_t bar_index, last_bar_index;
  std::optional<int64_t> open_time, close_time;
};

class RuntimeCtx {
 public:
  explicit RuntimeCtx(CtxHandle ctx) : ctx_(std::move(ctx)) {}

  Series<double> open;
  Series<double> high;
  Series<double> low;
  Series<double> close;
  Series<double> volume;
  Series<double> hl2;
  Series<double> hlc3;
  Series<double> hlcc4;
  Series<std::optional<int64_t>> bar_index;
  Series<std::optional<int64_t>> last_bar_index;
  Series<std::optional<int64_t>> open_time;   // milliseconds since 1970-01-01 UTC
  Series<std::optional<int64_t>> close_time;  // milliseconds since 1970-01-01 UTC

  // The elements of a step from the bar at the record's bar_index (stepped or not), read
  // under shared use of the record; InternalError when the store has no bar there. Changes
  // nothing.
  void read(BarRow& row) const;

  // Reads the bar for the coming step ahead of it, so a missing bar fails before the step has
  // appended anything; the following advance_bar() uses it instead of reading again.
  void load_bar() {
    read(loaded_);
    has_loaded_ = true;
  }

  // Appends one element to each of the twelve series from the bar under the cursor (the one
  // loaded by load_bar(), else read now). Never moves the cursor.
  void advance_bar();

  const CtxHandle& handle() const { return ctx_; }
  // Room in every series for `extra` more steps.
  void reserve_more(size_t extra);

 private:
  void append(const BarRow& row);

  CtxHandle ctx_;
  BarRow loaded_{};
  bool has_loaded_ = false;
};

}  // namespace vurek
