// The indicator class template. An indicator is described once:
//
//   struct Sma {
//     static constexpr const char* name = "Incr_fn_sma_6783f4";
//     using Params = lib::Params<lib::Source<"_11841_src">, lib::OptInt<"_11842_length", 14>>;
//     using Reads = lib::Reads<>;              // the built-in bar series the step reads
//     struct State {
//       SmaState sma_state;
//       Series<double> src;
//       auto histories() { return std::tie(src); }   // every history it keeps, stages included
//     };
//     static double step(State&, RuntimeCtx<Reads>&, double src, int64_t length);
//   };
//   VUREK_INDICATOR(Sma);
//
// and this header makes the Python class from it: the type (through py/class.hpp), the
// constructor `(ctx)`, `next` and `collect` with their text signatures, argument matching and
// conversion by parameter kind, result conversion by the step's return type (double,
// std::optional<int64_t>, Flag, or a std::tuple of these), exclusive use, thread binding and
// destruction. The step appends its source values, calls `rt.advance_bar()` once and computes;
// debug builds check after every step that it did both exactly once.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/engine/ctx_py.hpp"
#include "py/class.hpp"
#include "py/floats.hpp"
#include "py/list.hpp"
#include "runtime/ctx.hpp"

namespace vurek::lib {

using ::vurek::Reads;

// Source values of `collect`: the converted sequence, read by absolute bar index.
using FloatColumn = py::FloatValues;
// Condition values of `collect`: each element True, False (or a numpy boolean) or None for na.
using FlagColumn = std::vector<std::optional<bool>>;

// The Ctx given to a constructor: a new handle on its record.
struct CtxArg {
  CtxHandle handle;
};

// ---- Parameter kinds ------------------------------------------------------------------------
// Each kind gives: its keyword, its mark in the text signature of `next` and of `collect`, the
// argument types the glue converts (omitted -> Defaulted/optional empty), and the value that
// reaches the step, for `next` and for the bar at an absolute index in `collect`.

// A per-bar float: one number in `next` (na when omitted, None refused), a sequence in
// `collect` (empty when omitted; str and non-sequences refused).
template <py::Text Keyword>
struct Source {
  static constexpr const char* keyword = Keyword.value;
  static constexpr std::string_view next_mark = "...";
  static constexpr std::string_view collect_mark = "...";
  using NextArg = py::Defaulted<double>;
  using CollectArg = py::Defaulted<FloatColumn>;
  using Value = double;
  static double next_value(const NextArg& a) { return a.given ? *a.given : kNa; }
  static double collect_value(const CollectArg& a, uint64_t bar) {
    if (!a.given || bar >= a.given->values.size()) return kNa;
    return a.given->values[size_t(bar)];
  }
};

// A per-bar flag-or-na: True, False or None in `next` (omitted or None is na), a sequence of
// such values in `collect` (empty when omitted; None as a whole refused).
template <py::Text Keyword>
struct Condition {
  static constexpr const char* keyword = Keyword.value;
  static constexpr std::string_view next_mark = "None";
  static constexpr std::string_view collect_mark = "...";
  using NextArg = std::optional<bool>;
  using CollectArg = py::Defaulted<FlagColumn>;
  using Value = Flag;
  static Flag next_value(const NextArg& a) { return a ? to_flag(*a) : Flag::na; }
  static Flag collect_value(const CollectArg& a, uint64_t bar) {
    if (!a.given || bar >= a.given->size()) return Flag::na;
    const std::optional<bool>& value = (*a.given)[size_t(bar)];
    return value ? to_flag(*value) : Flag::na;
  }
};

// Parameters that take one value for the whole call. `Given` is the converted argument type,
// `Value` what reaches the step and `Resolve` turns one into the other.
template <py::Text Keyword, class Given, class V, V (*Resolve)(const Given&), char Mark>
struct Scalar {
  static constexpr const char* keyword = Keyword.value;
  static constexpr std::string_view next_mark = Mark == '.' ? "..." : "None";
  static constexpr std::string_view collect_mark = next_mark;
  using NextArg = Given;
  using CollectArg = Given;
  using Value = V;
  static V next_value(const Given& a) { return Resolve(a); }
  static V collect_value(const Given& a, uint64_t) { return Resolve(a); }
};

namespace detail {
inline double plain_float(const py::Defaulted<double>& a) { return a.given ? *a.given : kNa; }
template <class T, T Default>
T or_default(const std::optional<T>& a) {
  return a ? *a : Default;
}
template <class T>
std::optional<T> as_given(const std::optional<T>& a) {
  return a;
}
}  // namespace detail

// A plain float: na when omitted, None refused.
template <py::Text Keyword>
using Number = Scalar<Keyword, py::Defaulted<double>, double, &detail::plain_float, '.'>;
// An optional signed 64-bit integer with the class's default for None or omitted.
template <py::Text Keyword, int64_t Default>
using OptInt =
    Scalar<Keyword, std::optional<int64_t>, int64_t, &detail::or_default<int64_t, Default>, 'N'>;
// An optional integer without a default: the step receives it absent.
template <py::Text Keyword>
using OptIntOrAbsent = Scalar<Keyword, std::optional<int64_t>, std::optional<int64_t>,
                              &detail::as_given<int64_t>, 'N'>;
// An optional float with the class's default.
template <py::Text Keyword, double Default>
using OptFloat =
    Scalar<Keyword, std::optional<double>, double, &detail::or_default<double, Default>, 'N'>;
// An optional flag (True, False or a numpy boolean; 0 and 1 refused) with the class's default.
template <py::Text Keyword, bool Default>
using OptBool = Scalar<Keyword, std::optional<bool>, bool, &detail::or_default<bool, Default>, 'N'>;

template <class... K>
struct Params {};

// ---- Compile-time texts ---------------------------------------------------------------------

namespace detail {

template <size_t N>
struct Chars {
  char v[N];
};

// "next($self, _11841_src=..., _11842_length=None)" and its collect twin.
template <bool Collect, class... K>
constexpr size_t signature_size() {
  std::string_view head = Collect ? "collect($self" : "next($self";
  size_t n = head.size() + 1;  // ")"
  ((n += 2 + std::string_view(K::keyword).size() + 1 +
         (Collect ? K::collect_mark : K::next_mark).size()),
   ...);
  return n + 1;  // NUL
}

template <bool Collect, class... K>
constexpr auto signature_chars() {
  Chars<signature_size<Collect, K...>()> out{};
  size_t i = 0;
  auto put = [&](std::string_view s) {
    for (char c : s) out.v[i++] = c;
  };
  put(Collect ? "collect($self" : "next($self");
  ((put(", "), put(K::keyword), put("="), put(Collect ? K::collect_mark : K::next_mark)), ...);
  put(")");
  out.v[i] = '\0';
  return out;
}

template <bool Collect, class... K>
struct SignatureText {
  static constexpr auto chars = signature_chars<Collect, K...>();
  static constexpr py::Text<sizeof(chars.v)> text{chars.v};
};

inline constexpr std::string_view kTypePathPrefix = "brov_builder_workspace::";

template <class D>
constexpr auto type_path_chars() {
  constexpr std::string_view name = D::name;
  Chars<kTypePathPrefix.size() + name.size() + 1> out{};
  size_t i = 0;
  for (char c : kTypePathPrefix) out.v[i++] = c;
  for (char c : name) out.v[i++] = c;
  out.v[i] = '\0';
  return out;
}

template <class D>
struct TypePath {
  static constexpr auto chars = type_path_chars<D>();
};

}  // namespace detail

template <class T>
struct IsTuple : std::false_type {};
template <class... T>
struct IsTuple<std::tuple<T...>> : std::true_type {};

// ---- Results --------------------------------------------------------------------------------

inline py::Ref result_to_python(double v) { return py::from_double(v); }
inline py::Ref result_to_python(const std::optional<int64_t>& v) {
  return v ? py::from_int64(*v) : py::none();
}
inline py::Ref result_to_python(Flag v) {
  return v == Flag::na ? py::none() : py::from_bool(v == Flag::yes);
}
template <class... T>
py::Ref result_to_python(const std::tuple<T...>& v) {
  return std::apply([](const auto&... items) { return py::tuple_of(result_to_python(items)...); },
                    v);
}

// A list of tuples is built with the cycle collector held off: the tuples hold only numbers.
template <class R>
py::Ref results_to_list(const std::vector<R>& results) {
  std::optional<py::CollectorPause> pause;
  if constexpr (IsTuple<R>::value) pause.emplace();
  py::Ref list = py::new_list(results.size());
  for (size_t i = 0; i < results.size(); ++i)
    py::set_list_item(list, i, result_to_python(results[i]));
  return list;
}

// ---- Histories ------------------------------------------------------------------------------

namespace detail {

template <class T>
struct IsSeries : std::false_type {};
template <class T>
struct IsSeries<Series<T>> : std::true_type {};

// A history, or an object listing its histories with `histories()` (a state, a stage), whose
// entries are visited in turn.
template <class H, class Fn>
void visit_histories(H& h, Fn& fn) {
  if constexpr (IsSeries<std::remove_cvref_t<H>>::value) {
    fn(h);
  } else {
    std::apply([&](auto&... inner) { (visit_histories(inner, fn), ...); }, h.histories());
  }
}

}  // namespace detail

// Every history a state keeps, as its `histories()` lists them (nested stages included).
template <class State, class Fn>
void for_each_history(State& state, Fn&& fn) {
  detail::visit_histories(state, fn);
}

// ---- Instances ------------------------------------------------------------------------------

template <class D>
struct ReadsOfT {
  using type = Reads<>;
};
template <class D>
  requires requires { typename D::Reads; }
struct ReadsOfT<D> {
  using type = typename D::Reads;
};
// The runtime context of an indicator: the built-in series its description declares.
template <class D>
using RuntimeOf = RuntimeCtx<typename ReadsOfT<D>::type>;

// Everything an instance owns: the class's own histories and kernel states, its runtime
// context and the second handle on the Ctx record, through which `collect` steps the cursor.
template <class D>
struct IndicatorRecord {
  explicit IndicatorRecord(CtxHandle handle) : runtime(handle), ctx(std::move(handle)) {}

  typename D::State state{};
  RuntimeOf<D> runtime;
  CtxHandle ctx;
#if !defined(NDEBUG)
  std::vector<size_t> sizes_before;  // of every history, for the per-step growth check
#endif
};

template <class D>
struct IndicatorClass {
  using Record = IndicatorRecord<D>;
  static constexpr const char* name = D::name;
  static constexpr const char* signature = "(ctx)";
  static constexpr const char* type_path = detail::TypePath<D>::chars.v;
  static void define(py::ClassBuilder<IndicatorClass>& b);
};

template <class D>
void reserve_histories(IndicatorRecord<D>& r, size_t extra) {
  r.runtime.for_each_series([&](auto& s) { s.reserve_more(extra); });
  for_each_history(r.state, [&](auto& s) { s.reserve_more(extra); });
}

#if !defined(NDEBUG)
// Debug builds hold every step to its contract: each history, its own and the built-in ones,
// grows by exactly one element, and advance_bar runs exactly once.
template <class D>
void note_sizes(IndicatorRecord<D>& r) {
  r.sizes_before.clear();
  auto note = [&](const auto& s) { r.sizes_before.push_back(s.size()); };
  r.runtime.for_each_series(note);
  for_each_history(r.state, note);
  r.runtime.take_advances();
}
template <class D>
void check_growth(IndicatorRecord<D>& r) {
  size_t i = 0;
  bool grown = true;
  auto check = [&](const auto& s) { grown = grown && s.size() == r.sizes_before[i++] + 1; };
  r.runtime.for_each_series(check);
  for_each_history(r.state, check);
  int advances = r.runtime.take_advances();
  if (!grown || advances != 1) {
    fail(std::string(D::name) + ": a step must grow every history by one and advance the bar " +
         "once (it advanced " + std::to_string(advances) + " times)");
  }
}
#endif

template <class D, class P = typename D::Params>
struct Methods;

template <class D, class... K>
struct Methods<D, Params<K...>> {
  using Record = IndicatorRecord<D>;
  using State = typename D::State;
  using Result = decltype(D::step(std::declval<State&>(), std::declval<RuntimeOf<D>&>(),
                                  std::declval<typename K::Value>()...));

  // One indicator step on the bar the runtime has loaded.
  static Result step(Record& r, typename K::Value... values) {
#if defined(NDEBUG)
    return D::step(r.state, r.runtime, values...);
#else
    note_sizes(r);
    Result result = D::step(r.state, r.runtime, values...);
    check_growth(r);
    return result;
#endif
  }

  // The bar is read first, so a missing bar fails before the step has appended anything and
  // the instance stays as it was.
  static py::Ref next(Record& r, typename K::NextArg... args) {
    r.runtime.load_bar();
    return result_to_python(step(r, K::next_value(args)...));
  }

  // All arguments are converted before the walk, and the walk calls no interpreter code, so
  // the store cannot change under it: its bars are read in place, under one read lock.
  static py::Ref collect(Record& r, typename K::CollectArg... args) {
    std::vector<Result> out;
    {
      SharedBars shared = r.ctx.read([](const Ctx& c) { return c.ohlcv->share_bars(); });
      std::span<const OhlcvBar> bars = shared.bars();
      const uint64_t count = bars.size();
      reserve_walk(r, out, count);
      while (std::optional<uint64_t> bar =
                 r.ctx.write([count](Ctx& c) { return c.step_within(count); })) {
        r.runtime.load_bar(bars[size_t(*bar)], *bar, count);
        out.push_back(step(r, K::collect_value(args, *bar)...));
      }
    }
    return results_to_list(out);
  }

  // Room for the bars left after the cursor, so the histories grow once per walk.
  static void reserve_walk(Record& r, std::vector<Result>& out, uint64_t count) {
    uint64_t left = r.ctx.read([count](const Ctx& c) -> uint64_t {
      uint64_t next = c.is_initialized ? c.bar_index + 1 : 0;
      return next < count ? count - next : 0;
    });
    if (left == 0) return;
    out.reserve(size_t(left));
    reserve_histories(r, size_t(left));
  }
};

template <class D>
IndicatorRecord<D> make_indicator(CtxArg ctx) {
  return IndicatorRecord<D>(std::move(ctx.handle));
}

template <class D>
void IndicatorClass<D>::define(py::ClassBuilder<IndicatorClass>& b) {
  py::constructor<IndicatorClass, &make_indicator<D>>(b);
  using M = Methods<D>;
  [&]<class... K>(Params<K...>*) {
    b.template method<detail::SignatureText<false, K...>::text, &M::next, py::Use::exclusive>();
    b.template method<detail::SignatureText<true, K...>::text, &M::collect, py::Use::exclusive>();
  }(static_cast<typename D::Params*>(nullptr));
}

// The type object of an indicator class, made on first need; nullptr with the error set.
template <class D>
PyTypeObject* indicator_type() {
  return py::Class<IndicatorClass<D>>::type();
}

// ---- Registration ---------------------------------------------------------------------------

using TypeGetter = PyTypeObject* (*)();

// Records an indicator class for the module body, which adds it at its place in the fixed
// registration order.
struct Registrar {
  Registrar(const char* name, TypeGetter type);
};

// The type getter recorded for `name`, or nullptr.
TypeGetter registered_indicator(std::string_view name);
// Every recorded name, for the module body's check that each has a place in the order.
std::vector<std::string_view> registered_names();

}  // namespace vurek::lib

#define VUREK_INDICATOR_CAT2(a, b) a##b
#define VUREK_INDICATOR_CAT(a, b) VUREK_INDICATOR_CAT2(a, b)
// Registers the indicator described by `D` (one line per class, in its family's file).
#define VUREK_INDICATOR(D)                                                  \
  static const ::vurek::lib::Registrar VUREK_INDICATOR_CAT(registrar_, D) { \
    D::name, &::vurek::lib::indicator_type<D>                               \
  }

// ---- Argument conversion of the Ctx ----------------------------------------------------------

// Type and thread checked; a Ctx object in exclusive use is an internal failure.
template <>
struct vurek::py::Converter<vurek::lib::CtxArg> {
  static lib::CtxArg convert(PyObject* o);
};
