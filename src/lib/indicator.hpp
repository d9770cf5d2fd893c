// The indicator class template. An indicator is described once, in its family's file:
//
//   struct Sma {
//     static constexpr const char* name = "Incr_fn_sma_6783f4";
//     using Params = lib::Params<Source<"_11841_src">, OptInt<"_11842_length", 14>>;
//     struct State {
//       SmaState sma;
//     };
//     static double step(State& s, const Series<double>& src, int64_t length) {
//       return sma_kernel(s.sma, src, length);
//     }
//   };
//   ...
//   }  // namespace (the file's own)
//   VUREK_INDICATOR(Sma);
//
// with its identifier at its place in lib/indicator_list.hpp. This header makes the Python
// class from it: the type (through py/class.hpp), the constructor `(ctx)`, `next` and `collect`
// with their text signatures, argument matching and conversion by parameter kind, result
// conversion, exclusive use, thread binding and destruction.
//
// Per step the template appends each source's and each condition's value to the history it
// keeps of it, in parameter order, then brings the built-in series up to date, then calls the
// step, which only computes. The step's parameters are, in order:
//   - `State&`, when the description has a `State` (its own kernel states and histories; a
//     `histories()` member lists the histories it keeps, stages included);
//   - `const RuntimeCtx<Reads>&`, when it declares `Reads`, the built-in series it reads;
//   - per parameter: a source's or a condition's history (`src[0]` is this step's value), the
//     value of any other kind, Unused for an IgnoredSource.
// It returns a double, a std::optional<int64_t>, a Flag, or a struct of them with named
// members, which becomes a tuple in member order. Debug builds check after every step that
// every history grew by one element and that the bar advanced once.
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
#include "lib/indicator_list.hpp"
#include "py/class.hpp"
#include "py/collector.hpp"
#include "py/floats.hpp"
#include "py/list.hpp"
#include "runtime/ctx.hpp"

namespace vurek::lib {

using ::vurek::Reads;

// Source values of `collect`: the converted sequence, read by absolute bar index.
using FloatColumn = py::FloatArgument;
// Condition values of `collect`: each element True, False (or a numpy boolean) or None for na.
struct FlagColumn {
  std::vector<Flag> values;
};

// The history kept of a parameter that is not a per-bar input the step reads: none.
struct NoHistory {};

// The Ctx given to a constructor: a new handle on its record.
struct CtxArg {
  CtxHandle handle;
};

// ---- Parameter kinds ------------------------------------------------------------------------
// Each kind gives: its keyword, its mark in the text signature of `next` and of `collect`, the
// argument types the glue converts (omitted -> Defaulted/optional empty), the value of a step,
// for `next` and for the bar at an absolute index in `collect`, the history the template keeps
// of it, and what the step receives of history and value.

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
    if (!a.given) return kNa;
    const py::FloatSequence& values = a.given->values();
    return bar < values.size() ? values[size_t(bar)] : kNa;
  }
  using History = Series<double>;
  static const History& step_arg(const History& h, double) { return h; }
};

// What the step receives of a parameter it does not use.
struct Unused {};

// A per-bar float that the class takes like a source but does not use: converted and refused
// the same, kept nowhere; the step receives it as Unused.
template <py::Text Keyword>
struct IgnoredSource : Source<Keyword> {
  using History = NoHistory;
  static Unused step_arg(const History&, double) { return {}; }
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
    if (!a.given || bar >= a.given->values.size()) return Flag::na;
    return a.given->values[size_t(bar)];
  }
  using History = Series<Flag>;
  static const History& step_arg(const History& h, Flag) { return h; }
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
  using History = NoHistory;
  static V step_arg(const History&, V v) { return v; }
};

namespace detail {
inline double plain_float(const py::Defaulted<double>& a) { return a.given ? *a.given : kNa; }
template <class T, T Default>
T or_default(const std::optional<T>& a) {
  return a ? *a : Default;
}
template <int64_t Numerator, int64_t Denominator>
double or_ratio_default(const std::optional<double>& a) {
  return a ? *a : double(Numerator) / double(Denominator);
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
// An optional float with the class's default, given as the ratio Numerator / Denominator
// (Clang before 18 refuses floating-point template arguments).
template <py::Text Keyword, int64_t Numerator, int64_t Denominator = 1>
using OptFloat = Scalar<Keyword, std::optional<double>, double,
                        &detail::or_ratio_default<Numerator, Denominator>, 'N'>;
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

// ---- Results --------------------------------------------------------------------------------

inline py::Ref result_to_python(double v) { return py::from_double(v); }
inline py::Ref result_to_python(const std::optional<int64_t>& v) {
  return v ? py::from_int64(*v) : py::none();
}
inline py::Ref result_to_python(Flag v) {
  return v == Flag::na ? py::none() : py::from_bool(v == Flag::yes);
}

// A result of several values: a struct of named members.
template <class R>
concept NamedResult = std::is_class_v<R> && std::is_aggregate_v<R>;

namespace detail {

// Converts to any member kind of a result (floats, integers, flags and optional integers
// through them), so that brace initialisation counts a result's members.
struct AnyMember {
  template <class T>
    requires std::is_arithmetic_v<T> || std::is_enum_v<T>
  operator T() const;
};

template <class R, class... Given>
constexpr size_t member_count() {
  if constexpr (requires { R{Given{}..., AnyMember{}}; }) {
    return member_count<R, Given..., AnyMember>();
  } else {
    return sizeof...(Given);
  }
}

// The members of a result, in order.
template <NamedResult R>
auto members_of(const R& r) {
  constexpr size_t count = member_count<R>();
  static_assert(count == 2 || count == 3, "a named result has two or three members");
  if constexpr (count == 2) {
    const auto& [a, b] = r;
    return std::tie(a, b);
  } else {
    const auto& [a, b, c] = r;
    return std::tie(a, b, c);
  }
}

}  // namespace detail

template <NamedResult R>
py::Ref result_to_python(const R& r) {
  return std::apply([](const auto&... m) { return py::tuple_of(result_to_python(m)...); },
                    detail::members_of(r));
}

// A list of tuples is built with the cycle collector held off: the tuples hold only numbers.
template <class R>
py::Ref results_to_list(const std::vector<R>& results) {
  std::optional<py::CollectorPause> pause;
  if constexpr (NamedResult<R>) pause.emplace();
  py::Ref list = py::new_list(results.size());
  for (size_t i = 0; i < results.size(); ++i) {
    py::set_list_item(list, i, result_to_python(results[i]));
  }
  return list;
}

// ---- Histories ------------------------------------------------------------------------------

namespace detail {

template <class T>
struct IsSeries : std::false_type {};
template <class T>
struct IsSeries<Series<T>> : std::true_type {};

// A history, or an object listing its histories with `histories()` (a state, a stage), whose
// entries are visited in turn; anything else keeps none.
template <class H, class Fn>
void visit_histories(H& h, Fn& fn) {
  if constexpr (IsSeries<std::remove_cvref_t<H>>::value) {
    fn(h);
  } else if constexpr (requires { h.histories(); }) {
    std::apply([&](auto&... inner) { (visit_histories(inner, fn), ...); }, h.histories());
  }
}

}  // namespace detail

// Every history an object keeps, as its `histories()` lists them (nested stages included).
template <class State, class Fn>
void for_each_history(State& state, Fn&& fn) {
  detail::visit_histories(state, fn);
}

// ---- The parts of a description -------------------------------------------------------------

template <class D>
concept HasState = requires { typename D::State; };
template <class D>
concept HasReads = requires { typename D::Reads; };

// The state of a description without one.
struct NoState {};

template <class D>
struct StateOfT {
  using type = NoState;
};
template <HasState D>
struct StateOfT<D> {
  using type = typename D::State;
};
template <class D>
using StateOf = typename StateOfT<D>::type;

template <class D>
struct ReadsOfT {
  using type = Reads<>;
};
template <HasReads D>
struct ReadsOfT<D> {
  using type = typename D::Reads;
};
// The runtime context of an indicator: the built-in series its description declares.
template <class D>
using RuntimeOf = RuntimeCtx<typename ReadsOfT<D>::type>;

// The histories the template keeps of the parameters, one per parameter.
template <class P>
struct ParamHistoriesT;
template <class... K>
struct ParamHistoriesT<Params<K...>> {
  using type = std::tuple<typename K::History...>;
};
template <class D>
using ParamHistoriesOf = typename ParamHistoriesT<typename D::Params>::type;

template <class T>
void keep(Series<T>& history, T value) {
  history.push(value);
}
template <class V>
void keep(NoHistory&, const V&) {}

// The step with the state and the runtime context it takes.
template <class D, class... A>
auto call_step(StateOf<D>& state, const RuntimeOf<D>& rt, A&&... args) {
  if constexpr (HasState<D> && HasReads<D>) {
    return D::step(state, rt, std::forward<A>(args)...);
  } else if constexpr (HasState<D>) {
    return D::step(state, std::forward<A>(args)...);
  } else if constexpr (HasReads<D>) {
    return D::step(rt, std::forward<A>(args)...);
  } else {
    return D::step(std::forward<A>(args)...);
  }
}

// ---- Instances ------------------------------------------------------------------------------

// Everything an instance owns: the histories of its sources and conditions, the class's own
// state, its runtime context and the second handle on the Ctx record, through which `collect`
// steps the cursor.
template <class D>
struct IndicatorRecord {
  explicit IndicatorRecord(CtxHandle handle) : runtime(handle), ctx(std::move(handle)) {}

  ParamHistoriesOf<D> params;
  StateOf<D> state{};
  RuntimeOf<D> runtime;
  CtxHandle ctx;
#if !defined(NDEBUG)
  std::vector<size_t> sizes_before;  // of every history, for the per-step growth check
#endif
};

// Every history an instance keeps: the built-in ones, then those of its parameters, then its
// state's.
template <class D, class Fn>
void for_each_history(IndicatorRecord<D>& r, Fn&& fn) {
  r.runtime.for_each_series(fn);
  std::apply([&](auto&... h) { (for_each_history(h, fn), ...); }, r.params);
  for_each_history(r.state, fn);
}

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
  for_each_history(r, [&](auto& s) { s.reserve_more(extra); });
}

#if !defined(NDEBUG)
// Debug builds hold every step to its contract: each history, its own and the built-in ones,
// grows by exactly one element, and advance_bar runs exactly once.
template <class D>
void note_sizes(IndicatorRecord<D>& r) {
  r.sizes_before.clear();
  for_each_history(r, [&](const auto& s) { r.sizes_before.push_back(s.size()); });
  r.runtime.take_advances();
}
template <class D>
void check_growth(IndicatorRecord<D>& r) {
  size_t i = 0;
  bool grown = true;
  for_each_history(r, [&](const auto& s) { grown = grown && s.size() == r.sizes_before[i++] + 1; });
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
  using Result =
      decltype(call_step<D>(std::declval<StateOf<D>&>(), std::declval<const RuntimeOf<D>&>(),
                            K::step_arg(std::declval<const typename K::History&>(),
                                        std::declval<typename K::Value>())...));
  static constexpr auto kPositions = std::index_sequence_for<K...>{};

  // One indicator step on the bar the runtime has loaded: the parameters' histories first, in
  // parameter order, then the built-in series, then the step itself.
  template <size_t... I>
  static Result step(Record& r, std::index_sequence<I...>, typename K::Value... values) {
#if !defined(NDEBUG)
    note_sizes(r);
#endif
    (keep(std::get<I>(r.params), values), ...);
    r.runtime.advance_bar();
    Result result = call_step<D>(r.state, r.runtime, K::step_arg(std::get<I>(r.params), values)...);
#if !defined(NDEBUG)
    check_growth(r);
#endif
    return result;
  }

  // The bar is read first, so a missing bar fails before the step has appended anything and
  // the instance stays as it was.
  static py::Ref next(Record& r, typename K::NextArg... args) {
    r.runtime.load_bar();
    return result_to_python(step(r, kPositions, K::next_value(args)...));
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
        out.push_back(step(r, kPositions, K::collect_value(args, *bar)...));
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

// ---- The list of classes --------------------------------------------------------------------

// One identifier per class of lib/indicator_list.hpp, in its order.
enum class IndicatorId {
#define VUREK_INDICATOR_ID(D) D,
  VUREK_INDICATORS(VUREK_INDICATOR_ID)
#undef VUREK_INDICATOR_ID
};

// What the module body needs of a listed class to add it.
struct ListedClass {
  const char* name;
  PyTypeObject* (*type)();
};

// Each listed class's entry, defined once, by VUREK_INDICATOR in its family's file. Declared
// hidden, so that a listed class nobody defines fails the link of the extension file.
template <IndicatorId>
ListedClass listed_class();
#define VUREK_INDICATOR_DECLARE(D) \
  template <>                      \
  [[gnu::visibility("hidden")]] ListedClass listed_class<IndicatorId::D>();
VUREK_INDICATORS(VUREK_INDICATOR_DECLARE)
#undef VUREK_INDICATOR_DECLARE

// ---- Shared descriptions --------------------------------------------------------------------

namespace detail {
template <class Kernel>
struct KernelStateT;
template <class R, class S, class... A>
struct KernelStateT<R (*)(S&, A...)> {
  using type = S;
};
}  // namespace detail

// One source and a length (14 by default) through one kernel, `Kernel(state, src, length)`,
// over a state of the kernel's own; for classes that differ only in their names, keywords and
// kernel. A family file derives its class from it in its anonymous namespace,
//   struct Sma : SourceKernel<"Incr_fn_sma_6783f4", "_11841_src", "_11842_length", sma_kernel> {};
// so that the class's code stays within the file.
template <py::Text Name, py::Text SrcKeyword, py::Text LengthKeyword, auto Kernel>
struct SourceKernel {
  static constexpr const char* name = Name.value;
  using Params = lib::Params<Source<SrcKeyword>, OptInt<LengthKeyword, 14>>;
  struct State {
    typename detail::KernelStateT<decltype(Kernel)>::type kernel_state;
    auto histories() { return std::tie(kernel_state); }  // those the kernel state keeps
  };
  static auto step(State& s, const Series<double>& src, int64_t length) {
    return Kernel(s.kernel_state, src, length);
  }
};

}  // namespace vurek::lib

// Defines the entry of the class described by `D`, whose identifier it is in the list. Used at
// namespace vurek::lib, after the family file's anonymous namespace, once per class.
#define VUREK_INDICATOR(D)                                            \
  template <>                                                         \
  ListedClass listed_class<IndicatorId::D>() {                        \
    return {D::name, &indicator_type<D>};                             \
  }                                                                   \
  /* the declaration again, so that the line ends with a semicolon */ \
  template <>                                                         \
  ListedClass listed_class<IndicatorId::D>()

// ---- Argument conversion of conditions and of the Ctx ---------------------------------------

template <>
struct vurek::py::Converter<vurek::lib::FlagColumn> {
  static lib::FlagColumn convert(PyObject* o);
};

// Type and thread checked; a Ctx object in exclusive use is an internal failure.
template <>
struct vurek::py::Converter<vurek::lib::CtxArg> {
  static lib::CtxArg convert(PyObject* o);
};
