/*
 * Exposes Backtest to Python. A PyBacktest holds the shared Backtest record together with the ctx
 * and ohlcv handles of the PyCtx it was built from, and each method and getter forwards to the
 * record. Signals arrive one at a time, as a list with None gaps, or as a dict keyed by bar index
 * that signal_dict turns into the same ascending batch signal_list takes. Iterating steps the
 * cursor and opens each bar, leaving the signals and on_bar_close to the caller. The methods that
 * change the record are registered with Use::exclusive.
 */
#include "core/engine/backtest_py.hpp"

#include <algorithm>

#include "core/engine/signal_py.hpp"
#include "core/engine/trade_py.hpp"
#include "py/object.hpp"

namespace vurek {

namespace {

// The signals of `signal_list`: one slot per element, None for a bar without a signal.
struct ListedSignals {
  SignalBatch batch;
};
// The signals of `signal_dict`, by key.
struct KeyedSignals {
  std::vector<std::pair<uint64_t, Signal>> entries;
};

}  // namespace

}  // namespace vurek

template <>
struct vurek::py::Converter<vurek::ListedSignals> {
  // Every item takes a slot, None included. Example: [None, s, None] gives length 3 and present
  // [(1, s)], already ascending and unique.
  static ListedSignals convert(PyObject* o) {
    ListedSignals out;
    uint64_t slot = 0;
    for_each_item(o, [&](PyObject* item) {
      if (!is_none(item)) out.batch.present.emplace_back(slot, Converter<Signal>::convert(item));
      ++slot;
    });
    out.batch.length = slot;
    return out;
  }
};

template <>
struct vurek::py::Converter<vurek::KeyedSignals> {
  static KeyedSignals convert(PyObject* o) {
    // Walk a snapshot of the items: converting a key may run interpreter code.
    std::vector<std::pair<Ref, Ref>> items = dict_items(o);
    KeyedSignals out;
    out.entries.reserve(items.size());
    for (const auto& [key, value] : items) {
      // Keys are not range-checked here; signal_dict drops those beyond the bar count.
      uint64_t index = to_uint64(key.get());
      out.entries.emplace_back(index, Converter<Signal>::convert(value.get()));
    }
    return out;
  }
};

namespace vurek {

namespace {

PyBacktest make_backtest(PyCtx ctx, py::Defaulted<double> initial_capital,
                         py::Defaulted<bool> process_orders_on_close, py::Defaulted<bool> debug) {
  // The record gets its copy of ctx.ctx before the handle is moved into the PyBacktest; reordering
  // these would hand the record a moved-from handle. The defaults are a capital of 1000 and both
  // flags off.
  auto record =
      std::make_shared<Backtest>(ctx.ctx, initial_capital.value_or(1000.0),
                                 process_orders_on_close.value_or(false), debug.value_or(false));
  return {std::move(record), std::move(ctx.ctx), std::move(ctx.ohlcv)};
}

void on_bar_open(PyBacktest& b) { b.record->on_bar_open(); }
void on_bar_close(PyBacktest& b) { b.record->on_bar_close(); }
void signal(PyBacktest& b, Signal s) { b.record->signal(s); }
void signal_list(PyBacktest& b, ListedSignals signals) { b.record->signal_list(signals.batch); }

void signal_dict(PyBacktest& b, KeyedSignals signals) {
  SignalBatch batch;
  // The batch spans the whole bar count, and signal_list stops stepping when the cursor runs out.
  batch.length = b.record->bar_count();
  for (auto& entry : signals.entries) {
    if (entry.first < batch.length) batch.present.push_back(std::move(entry));
  }
  // Distinct keys may name one step (an object with `__index__` beside an equal int): the
  // dense list holds one signal per step, the last given, and signal_list needs unique steps.
  std::stable_sort(batch.present.begin(), batch.present.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  auto& present = batch.present;
  size_t kept = 0;
  for (size_t i = 0; i < present.size(); ++i) {
    // A duplicate overwrites the entry kept before it, and the stable sort keeps item order among
    // equal steps. Example: sorted [(2,a), (2,b), (5,c)] becomes [(2,b), (5,c)].
    if (kept > 0 && present[kept - 1].first == present[i].first) --kept;
    if (kept != i) present[kept] = std::move(present[i]);
    ++kept;
  }
  // Trims the tail that the compaction left behind.
  present.erase(present.begin() + std::ptrdiff_t(kept), present.end());
  b.record->signal_list(batch);
}

void skip(PyBacktest& b, CtxSkip target) { b.record->skip(target); }

double sharpe_ratio(const PyBacktest& b, double rfr) { return b.record->sharpe_ratio(rfr); }
double sortino_ratio(const PyBacktest& b, double rfr) { return b.record->sortino_ratio(rfr); }

uint64_t bar_count(const PyBacktest& b) { return b.record->bar_count(); }

py::Ref iter_self(py::Object<BacktestClass>& obj) {
  // iter() returns the backtest itself, so a for loop and the methods move one shared cursor.
  return py::Ref::borrow(reinterpret_cast<PyObject*>(&obj));
}

// Each next() steps and opens one bar and returns its index; StopIteration comes once step finds
// no more bars. The caller must still signal and call on_bar_close for that bar.
uint64_t next_bar(PyBacktest& b) {
  std::optional<uint64_t> index = b.record->step();
  if (!index) py::raise(PyExc_StopIteration, "No more items");
  b.record->on_bar_open();
  return *index;
}

double initial_capital(const PyBacktest& b) { return b.record->initial_capital; }
bool process_orders_on_close(const PyBacktest& b) { return b.record->process_orders_on_close; }
// A fresh PyCtx over the same handles the backtest was built with.
PyCtx ctx(const PyBacktest& b) { return {b.ctx, b.ohlcv}; }
double equity(const PyBacktest& b) { return b.record->equity(); }
// Returns a copy, so changes made in Python never reach the record.
std::vector<double> equity_list(const PyBacktest& b) { return b.record->equity_list; }
double net_equity(const PyBacktest& b) { return b.record->net_equity(); }
std::vector<double> net_equity_list(const PyBacktest& b) { return b.record->net_equity_list; }
std::vector<double> pnl_list(const PyBacktest& b) { return b.record->pnl_list(); }
double open_profit(const PyBacktest& b) { return b.record->open_profit; }
double net_profit(const PyBacktest& b) { return b.record->net_profit; }
double net_profit_pct(const PyBacktest& b) { return b.record->net_profit_pct(); }
double gross_profit(const PyBacktest& b) { return b.record->gross_profit; }
double gross_profit_pct(const PyBacktest& b) { return b.record->gross_profit_pct(); }
double gross_loss(const PyBacktest& b) { return b.record->gross_loss; }
double gross_loss_pct(const PyBacktest& b) { return b.record->gross_loss_pct(); }
double win_rate(const PyBacktest& b) { return b.record->win_rate(); }
double profit_factor(const PyBacktest& b) { return b.record->profit_factor(); }
double avg_trade(const PyBacktest& b) { return b.record->avg_trade(); }
double avg_winning_trade(const PyBacktest& b) { return b.record->avg_winning_trade(); }
double avg_losing_trade(const PyBacktest& b) { return b.record->avg_losing_trade(); }
double avg_win_loss_ratio(const PyBacktest& b) { return b.record->avg_win_loss_ratio(); }
std::vector<double> returns_list(const PyBacktest& b) { return b.record->returns_list(); }
double position_size(const PyBacktest& b) { return b.record->position_size; }
// The deques are copied into vectors, oldest open trade first.
std::vector<Trade> open_trades(const PyBacktest& b) {
  return {b.record->open_trades.begin(), b.record->open_trades.end()};
}
std::vector<Trade> closed_trades(const PyBacktest& b) {
  return {b.record->closed_trades.begin(), b.record->closed_trades.end()};
}
std::vector<Trade> trades(const PyBacktest& b) { return b.record->trades(); }

}  // namespace

void BacktestClass::define(py::ClassBuilder<BacktestClass>& b) {
  using py::Use;
  py::constructor<BacktestClass, &make_backtest>(b);
  b.method<"on_bar_open($self)", &on_bar_open, Use::exclusive>();
  b.method<"on_bar_close($self)", &on_bar_close, Use::exclusive>();
  b.method<"signal($self, signal)", &signal, Use::exclusive>();
  b.method<"signal_list($self, signals)", &signal_list, Use::exclusive>();
  b.method<"signal_dict($self, signals)", &signal_dict, Use::exclusive>();
  b.method<"skip($self, skip)", &skip, Use::exclusive>();
  define_report_methods(b);
  b.method<"sharpe_ratio($self, rfr)", &sharpe_ratio>();
  b.method<"sortino_ratio($self, rfr)", &sortino_ratio>();
  // len() is the total bar count, not the number of bars left to step.
  b.len_slot<&bar_count>();
  b.unary_slot<Py_tp_iter, &iter_self, Use::exclusive>();
  // Exclusive like the methods, since each call advances the cursor and writes the equity slots.
  b.unary_slot<Py_tp_iternext, &next_bar, Use::exclusive>();

  b.getter<&initial_capital>("initial_capital");
  b.getter<&process_orders_on_close>("process_orders_on_close");
  b.getter<&ctx>("ctx");
  b.getter<&equity>("equity");
  b.getter<&equity_list>("equity_list");
  b.getter<&net_equity>("net_equity", "`initial_capital + net_profit`");
  b.getter<&net_equity_list>("net_equity_list");
  b.getter<&pnl_list>("pnl_list");
  b.getter<&open_profit>("open_profit");
  b.getter<&net_profit>("net_profit");
  b.getter<&net_profit_pct>("net_profit_pct");
  b.getter<&gross_profit>("gross_profit");
  b.getter<&gross_profit_pct>("gross_profit_pct");
  b.getter<&gross_loss>("gross_loss");
  b.getter<&gross_loss_pct>("gross_loss_pct");
  b.getter<&win_rate>("win_rate");
  b.getter<&profit_factor>("profit_factor");
  b.getter<&avg_trade>("avg_trade");
  b.getter<&avg_winning_trade>("avg_winning_trade");
  b.getter<&avg_losing_trade>("avg_losing_trade");
  b.getter<&avg_win_loss_ratio>("avg_win_loss_ratio");
  b.getter<&returns_list>("returns_list");
  b.getter<&position_size>("position_size");
  b.getter<&open_trades>("open_trades");
  b.getter<&closed_trades>("closed_trades");
  b.getter<&trades>("trades");
}

}  // namespace vurek
