// Python classes from short descriptions. A class file declares
//
//   struct BarClass {
//     using Record = OhlcvBar;                       // the plain C++ value an instance owns
//     static constexpr const char* name = "OhlcvBar";
//     static constexpr const char* signature = "(open_time=None, ...)";  // or nullptr
//     static constexpr const char* type_path = nullptr;  // set for thread-bound classes
//     static void define(ClassBuilder<BarClass>&);       // members
//   };
//
// and binds plain C++ functions on the record. The templates here only gather a recipe of the
// class (its name, signature texts, slots, methods, properties, attributes, instance size) and
// make one thin thunk per binding: match the arguments, take the instance (type, thread,
// borrow), convert the arguments, call, convert the result. Everything that does not depend on
// the C++ types (parsing the signatures, the texts, the type spec, the attributes, the errors)
// is compiled once, in class.cpp, which builds every type from its recipe.
#pragma once
#include <algorithm>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "py/args.hpp"
#include "py/borrow.hpp"
#include "py/convert.hpp"
#include "py/thread.hpp"

namespace vurek::py {

// A string literal usable as a template argument.
template <size_t N>
struct Text {
  char value[N];
  constexpr Text(const char (&s)[N]) { std::copy_n(s, N, value); }
};

// The part of every instance that is the same in every class.
struct ObjectHead {
  PyObject_HEAD BorrowFlag borrow;
  ThreadBinding thread;
};

// The instance layout of class C.
template <class C>
struct Object : ObjectHead {
  typename C::Record value;
};

// A text signature parsed once, with the name that argument errors give the callee
// ("Ohlcv.push", "OhlcvBar.__new__", "pnl").
struct Prepared {
  Signature sig;
  std::string function;
};

// What a class is besides its members.
struct TypeHead {
  const char* name;
  const char* signature;  // of the constructor, or nullptr
  const char* type_path;  // set for thread-bound classes
  int instance_size;
  destructor dealloc;
};

// The recipe of one type, gathered by the class's `define` and built by `build_type`. Its tables
// outlive it, for the life of the process: the interpreter's descriptors point into them.
class TypeRecipe {
 public:
  explicit TypeRecipe(const TypeHead& head);
  TypeRecipe(const TypeRecipe&) = delete;
  TypeRecipe& operator=(const TypeRecipe&) = delete;

  // A method named and documented by its signature text ("merge($self, other)"). When
  // `prepared` is given, it receives the parsed signature, for the thunk's argument matching.
  void add_method(const char* sig, PyCFunction fn, int flags, const Prepared** prepared);
  // A property; a writable one (with `set`) gets its name as the setter's closure.
  void add_property(const char* name, getter get, setter set, const char* doc);
  // `tp_new`, matched against the class signature as "<name>.__new__()".
  void add_constructor(newfunc fn, const Prepared** prepared);
  // A class attribute, made and set on the type after its creation.
  void add_attribute(const char* name, Ref (*make)());
  // A raw slot function, for the rare slot that needs the interpreter's own protocol.
  void raw_slot(int slot, void* fn);

 private:
  friend void build_type(TypeRecipe& recipe, PyTypeObject*& type);
  struct Tables;
  TypeHead head_;
  Tables* tables_;  // never released
};

// Builds the type of `recipe` into `type`, which is set before the class attributes are made
// (one may be an instance of the class itself); on failure it is nullptr, with the error set.
void build_type(TypeRecipe& recipe, PyTypeObject*& type);

// A module function's entry, named and documented by its signature text; `prepared` as above.
PyMethodDef function_record(const char* sig, PyCFunction fn, int flags, const Prepared** prepared);

// ---- Instances, the parts that do not depend on the class -----------------------------------

// A new instance of `type` with its head made; the caller makes the record in place.
Ref new_instance(PyTypeObject* type);
// Passes if `o` is an instance of `type`; raises the wrong-class TypeError naming `name`
// otherwise (and when `type` is nullptr, keeping the error of its creation).
void check_instance(PyObject* o, PyTypeObject* type, const char* name);
// Raises AttributeError "can't delete attribute", for a property's setter.
[[noreturn]] void refuse_attribute_delete();
// Fails when the type of class `name` cannot be built, printing the reason.
[[noreturn]] void type_unavailable(const char* name);
// Whether an instance being destroyed may release its record: not when it is bound to another
// thread (`type_path` set), which is reported instead.
bool may_release(PyObject* self, const char* type_path) noexcept;
// Frees an instance and drops its reference to its type.
void free_instance(PyObject* self) noexcept;
// An instance whose record is not made yet: freed without releasing a record unless finished.
class UnfinishedInstance {
 public:
  explicit UnfinishedInstance(Ref obj) : obj_(std::move(obj)) {}
  UnfinishedInstance(const UnfinishedInstance&) = delete;
  UnfinishedInstance& operator=(const UnfinishedInstance&) = delete;
  ~UnfinishedInstance();
  PyObject* get() const { return obj_.get(); }
  Ref finish() { return std::move(obj_); }

 private:
  Ref obj_;
};

template <class C>
class ClassBuilder;

// PyMethodDef keeps every calling convention under one pointer type.
template <class F>
PyCFunction as_cfunction(F f) {
  return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(f));
}

template <class C>
class Class {
 public:
  using Record = typename C::Record;
  using Obj = Object<C>;

  // The one type object of the class, built on first need; nullptr with the error set.
  static PyTypeObject* type() {
    if (!type_) build();
    return type_;
  }

  static bool is_instance(PyObject* o) { return type_ && Py_TYPE(o) == type_; }

  // A new instance owning `record`.
  static Ref wrap(Record record) {
    PyTypeObject* tp = type();
    if (!tp) type_unavailable(C::name);
    Ref obj = new_instance(tp);  // on failure `record` is released here
    new (&reinterpret_cast<Obj*>(obj.get())->value) Record(std::move(record));
    return obj;
  }

  // A new instance whose record `make()` returns, made in place: no moved-from record is left
  // to release. `make` runs after the allocation; when it fails, the instance is discarded.
  template <class Make>
  static Ref emplace(Make&& make) {
    PyTypeObject* tp = type();
    if (!tp) type_unavailable(C::name);
    UnfinishedInstance obj(new_instance(tp));
    new (&reinterpret_cast<Obj*>(obj.get())->value) Record(make());
    return obj.finish();
  }

  // The instance behind `self` with the thread checked, or TypeError.
  static Obj& self(PyObject* o) {
    if (!type_ || Py_TYPE(o) != type_) check_instance(o, type(), C::name);
    Obj& obj = *reinterpret_cast<Obj*>(o);
    if (C::type_path != nullptr) obj.thread.check(C::type_path);
    return obj;
  }

  // For arguments of this class: the instance, or TypeError with the wrong-class text.
  static Obj& arg(PyObject* o) { return self(o); }

  // A copy of the record of an argument, taken under a shared borrow.
  static Record copy_of(PyObject* o) {
    Obj& obj = arg(o);
    Borrow b(obj.borrow, Use::shared);
    return obj.value;
  }

 private:
  static void dealloc(PyObject* self) {
    if (may_release(self, C::type_path)) reinterpret_cast<Obj*>(self)->value.~Record();
    free_instance(self);  // a record left in place stays unreleased
  }

  static void build() {
    ClassBuilder<C> b(TypeHead{C::name, C::signature, C::type_path, int(sizeof(Obj)), &dealloc});
    C::define(b);
    build_type(b, type_);
  }

  inline static PyTypeObject* type_ = nullptr;
};

namespace detail {

template <class F>
struct FnTraits;
template <class R, class... A>
struct FnTraits<R (*)(A...)> {
  using Result = R;
  using Args = std::tuple<A...>;
  static constexpr size_t arity = sizeof...(A);
};

template <class T>
using Plain = std::remove_cvref_t<T>;

template <class T>
struct Tail;
template <class H, class... R>
struct Tail<std::tuple<H, R...>> {
  using type = std::tuple<R...>;
};

template <class R>
Ref call_to_python(auto&& call) {
  if constexpr (std::is_void_v<R>) {
    call();
    return none();
  } else {
    return to_python(call());
  }
}

// The arguments by parameter: the call's own array when every parameter came by position (the
// common call, with nothing to match), else `slots` as the matcher fills them.
inline PyObject* const* matched_arguments(const Prepared& p, PyObject* const* args,
                                          Py_ssize_t nargs, PyObject* kwnames, PyObject** slots,
                                          size_t nparams) {
  if (!kwnames && nargs == Py_ssize_t(nparams)) return args;
  match_fastcall(p.sig, p.function.c_str(), args, nargs, kwnames, slots);
  return slots;
}

// Converts one argument. One that may borrow its object's memory (a `settle` member) settles at
// once, before the arguments after it are converted: it keeps the borrow only if none of them
// can run interpreter code, which could change that memory.
template <class T>
T convert_and_settle(PyObject* const* in, size_t index, size_t count, const char* name) {
  T arg = convert_arg<T>(in[index], name);
  if constexpr (requires { arg.settle(true); }) {
    arg.settle(converts_without_code(in + index + 1, count - index - 1));
  } else if constexpr (requires { arg.given->settle(true); }) {
    if (arg.given) arg.given->settle(converts_without_code(in + index + 1, count - index - 1));
  }
  return arg;
}

// Converts matched arguments `in[0..n)` to the parameter types `Args` (a tuple of types).
template <class Args, size_t... I>
auto convert_all([[maybe_unused]] const Signature& sig, [[maybe_unused]] PyObject* const* in,
                 std::index_sequence<I...>) {
  // Braced initialisation keeps the order of conversion: parameter order.
  return std::tuple<Plain<std::tuple_element_t<I, Args>>...>{
      convert_and_settle<Plain<std::tuple_element_t<I, Args>>>(in, I, sizeof...(I),
                                                               sig.params[I].name.c_str())...};
}

}  // namespace detail

// Takes the instance as the bound function's first parameter wants it and calls the function.
template <class C, auto Fn, Use U>
struct Invoke {
  using Traits = detail::FnTraits<decltype(Fn)>;
  using First = detail::Plain<std::tuple_element_t<0, typename Traits::Args>>;

  template <class... A>
  static decltype(auto) on(Object<C>& obj, A&&... args) {
    if constexpr (std::is_same_v<First, Object<C>>) {
      return Fn(obj, std::forward<A>(args)...);
    } else {
      return Fn(obj.value, std::forward<A>(args)...);
    }
  }

  template <class... A>
  static decltype(auto) call(PyObject* self, A&&... args) {
    Object<C>& obj = Class<C>::self(self);
    Borrow b(obj.borrow, U);
    return on(obj, std::forward<A>(args)...);
  }
};

// Slots and properties: the instance only, or the instance and one value.
template <class C, auto Fn, Use U>
struct SlotImpl {
  using R = typename detail::FnTraits<decltype(Fn)>::Result;
  static PyObject* unary(PyObject* self) {
    return guard(
        [&] {
          return detail::call_to_python<R>(
                     [&]() -> decltype(auto) { return Invoke<C, Fn, U>::call(self); })
              .release();
        },
        (PyObject*)nullptr);
  }
  static Py_ssize_t len(PyObject* self) {
    return guard([&] { return Py_ssize_t(Invoke<C, Fn, U>::call(self)); }, Py_ssize_t(-1));
  }
  static inline const char* key_name = "key";
  static PyObject* getitem(PyObject* self, PyObject* key) {
    using Key =
        detail::Plain<std::tuple_element_t<1, typename detail::FnTraits<decltype(Fn)>::Args>>;
    return guard(
        [&] {
          Object<C>& obj = Class<C>::self(self);
          Borrow b(obj.borrow, U);
          Key k = convert_arg<Key>(key, key_name);
          return to_python(Fn(obj.value, std::move(k))).release();
        },
        (PyObject*)nullptr);
  }
  static PyObject* get(PyObject* self, void*) {
    return guard(
        [&] {
          return detail::call_to_python<R>(
                     [&]() -> decltype(auto) { return Invoke<C, Fn, Use::shared>::call(self); })
              .release();
        },
        (PyObject*)nullptr);
  }
};

template <class C, auto Set>
struct SetterImpl {
  using Value =
      detail::Plain<std::tuple_element_t<1, typename detail::FnTraits<decltype(Set)>::Args>>;
  static int set(PyObject* self, PyObject* value, void* closure) {
    return guard(
        [&] {
          const char* name = static_cast<const char*>(closure);
          if (!value) refuse_attribute_delete();
          // Convert first, then take the instance.
          Value v = convert_arg<Value>(value, name);
          Invoke<C, Set, Use::exclusive>::call(self, std::move(v));
          return 0;
        },
        -1);
  }
};

// `==` and `!=` by `Equal(record, other)`: whether they are equal, or none to leave the
// comparison to the other operand, as every other operator is left.
template <class C, auto Equal>
struct EqualitySlot {
  static PyObject* compare(PyObject* self, PyObject* other, int op) {
    if ((op != Py_EQ && op != Py_NE) || !Class<C>::is_instance(self)) {
      return Ref::borrow(Py_NotImplemented).release();
    }
    return guard(
        [&] {
          std::optional<bool> equal = Equal(Class<C>::copy_of(self), other);
          if (!equal) return Ref::borrow(Py_NotImplemented).release();
          return from_bool(op == Py_EQ ? *equal : !*equal).release();
        },
        (PyObject*)nullptr);
  }
};

// Instance methods bound to `Fn(Record&|const Record&|Object<C>&, Args...)`.
template <class C, Text Sig, auto Fn, Use U>
struct MethodImpl {
  using Traits = detail::FnTraits<decltype(Fn)>;
  using R = typename Traits::Result;
  using Params = typename detail::Tail<typename Traits::Args>::type;
  static constexpr size_t nparams = Traits::arity - 1;
  inline static const Prepared* prepared = nullptr;

  // A method without parameters is the same call as a slot taking only the instance.
  static PyObject* noargs(PyObject* self, PyObject*) { return SlotImpl<C, Fn, U>::unary(self); }

  static PyObject* fastcall(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                            PyObject* kwnames) {
    return guard(
        [&] {
          const Prepared& p = *prepared;
          PyObject* slots[nparams];
          PyObject* const* matched =
              detail::matched_arguments(p, args, nargs, kwnames, slots, nparams);
          // Take the instance before converting, so a refused borrow wins over bad arguments.
          Object<C>& obj = Class<C>::self(self);
          Borrow b(obj.borrow, U);
          auto converted =
              detail::convert_all<Params>(p.sig, matched, std::make_index_sequence<nparams>{});
          return detail::call_to_python<R>([&]() -> decltype(auto) {
                   return std::apply(
                       [&](auto&&... a) -> decltype(auto) {
                         return Invoke<C, Fn, U>::on(obj, std::move(a)...);
                       },
                       converted);
                 })
              .release();
        },
        (PyObject*)nullptr);
  }
};

// Static methods (`Owner` their class) and module functions (`Owner` void): no instance.
template <class Owner, Text Sig, auto Fn>
struct FunctionImpl {
  using Traits = detail::FnTraits<decltype(Fn)>;
  using R = typename Traits::Result;
  static constexpr size_t nparams = Traits::arity;
  inline static const Prepared* prepared = nullptr;

  static PyObject* noargs(PyObject*, PyObject*) {
    return guard(
        [&] {
          return detail::call_to_python<R>([&]() -> decltype(auto) { return Fn(); }).release();
        },
        (PyObject*)nullptr);
  }

  static PyObject* fastcall(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return guard(
        [&] {
          const Prepared& p = *prepared;
          PyObject* slots[nparams > 0 ? nparams : 1];
          PyObject* const* matched =
              detail::matched_arguments(p, args, nargs, kwnames, slots, nparams);
          auto converted = detail::convert_all<typename Traits::Args>(
              p.sig, matched, std::make_index_sequence<nparams>{});
          return detail::call_to_python<R>(
                     [&]() -> decltype(auto) { return std::apply(Fn, std::move(converted)); })
              .release();
        },
        (PyObject*)nullptr);
  }
};

// Constructor `Fn(Args...) -> Record` (or a ready object), matched against C::signature.
template <class C, auto Fn>
struct ConstructorImpl {
  using Traits = detail::FnTraits<decltype(Fn)>;
  static constexpr size_t nparams = Traits::arity;
  inline static const Prepared* prepared = nullptr;

  static PyObject* tp_new(PyTypeObject*, PyObject* args, PyObject* kwargs) {
    return guard(
        [&] {
          const Prepared& p = *prepared;
          PyObject* matched[nparams > 0 ? nparams : 1];
          match_tuple(p.sig, p.function.c_str(), args, kwargs, matched);
          auto converted = detail::convert_all<typename Traits::Args>(
              p.sig, matched, std::make_index_sequence<nparams>{});
          auto make = [&] { return std::apply(Fn, std::move(converted)); };
          if constexpr (std::is_same_v<decltype(make()), Ref>) {
            return make().release();
          } else {
            return Class<C>::emplace(make).release();
          }
        },
        (PyObject*)nullptr);
  }
};

namespace detail {

template <class R, class T>
R record_of(T R::*);
template <class R, class T>
T value_of(T R::*);

template <auto Member>
using MemberRecord = decltype(record_of(Member));
template <auto Member>
using MemberValue = decltype(value_of(Member));

template <auto Member>
MemberValue<Member> get_member(const MemberRecord<Member>& r) {
  return r.*Member;
}
template <auto Member>
void set_member(MemberRecord<Member>& r, MemberValue<Member> v) {
  r.*Member = std::move(v);
}

}  // namespace detail

// The typed face of a recipe, for the class's `define`. Each binding's signature text must name
// as many parameters as its function takes (the instance aside), checked at compile time: the
// matcher fills one slot per named parameter in an array sized by the function.
template <class C>
class ClassBuilder : public TypeRecipe {
 public:
  using TypeRecipe::TypeRecipe;

  // Instance method bound to `Fn(Record&|const Record&|Object<C>&, Args...)`.
  template <Text Sig, auto Fn, Use U = Use::shared>
  void method() {
    using Impl = MethodImpl<C, Sig, Fn, U>;
    static_assert(parameter_count(Sig.value) == Impl::nparams,
                  "the signature text of a method names another number of parameters than its "
                  "function takes after the instance");
    if constexpr (Impl::nparams == 0) {
      add_method(Sig.value, &Impl::noargs, METH_NOARGS, nullptr);
    } else {
      add_method(Sig.value, as_cfunction(&Impl::fastcall), METH_FASTCALL | METH_KEYWORDS,
                 &Impl::prepared);
    }
  }

  // Static method bound to `Fn(Args...)`.
  template <Text Sig, auto Fn>
  void static_method() {
    using Impl = FunctionImpl<C, Sig, Fn>;
    static_assert(parameter_count(Sig.value) == Impl::nparams,
                  "the signature text of a static method names another number of parameters "
                  "than its function takes");
    if constexpr (Impl::nparams == 0) {
      add_method(Sig.value, &Impl::noargs, METH_NOARGS | METH_STATIC, nullptr);
    } else {
      add_method(Sig.value, as_cfunction(&Impl::fastcall),
                 METH_FASTCALL | METH_KEYWORDS | METH_STATIC, &Impl::prepared);
    }
  }

  // Read-only property bound to `Fn(const Record&)`, with an optional documentation text.
  template <auto Fn>
  void getter(const char* name, const char* doc = nullptr) {
    add_property(name, &SlotImpl<C, Fn, Use::shared>::get, nullptr, doc);
  }

  // Read-write property: `Get(const Record&)`, `Set(Record&, T)`.
  template <auto Get, auto Set>
  void property(const char* name) {
    add_property(name, &SlotImpl<C, Get, Use::shared>::get, &SetterImpl<C, Set>::set, nullptr);
  }

  // Read-write property of one record member, `&Record::field`, converted by its type.
  template <auto Member>
  void field(const char* name) {
    property<&detail::get_member<Member>, &detail::set_member<Member>>(name);
  }

  // Read-only property of one record member.
  template <auto Member>
  void field_getter(const char* name, const char* doc = nullptr) {
    getter<&detail::get_member<Member>>(name, doc);
  }

  // Slots taking only the instance: repr, str, iter, iternext, nb_int...
  template <int Slot, auto Fn, Use U = Use::shared>
  void unary_slot() {
    raw_slot(Slot, reinterpret_cast<void*>(&SlotImpl<C, Fn, U>::unary));
  }

  // `==` and `!=`, by `Equal(const Record&, PyObject* other) -> std::optional<bool>`. A
  // comparison without a hash makes the instances unhashable.
  template <auto Equal>
  void equality_slot() {
    raw_slot(Py_tp_richcompare, reinterpret_cast<void*>(&EqualitySlot<C, Equal>::compare));
  }

  // `len()`.
  template <auto Fn, Use U = Use::shared>
  void len_slot() {
    raw_slot(Py_mp_length, reinterpret_cast<void*>(&SlotImpl<C, Fn, U>::len));
    raw_slot(Py_sq_length, reinterpret_cast<void*>(&SlotImpl<C, Fn, U>::len));
  }

  // `obj[key]`, the key converted as the function's second parameter.
  template <auto Fn, Use U = Use::shared>
  void getitem_slot(const char* key_name) {
    SlotImpl<C, Fn, U>::key_name = key_name;
    raw_slot(Py_mp_subscript, reinterpret_cast<void*>(&SlotImpl<C, Fn, U>::getitem));
  }

  // Class attribute set on the type after creation, made by a lambda without captures.
  template <class Make>
  void attribute(const char* name, Make) {
    static_assert(std::is_empty_v<Make> && std::is_default_constructible_v<Make>,
                  "a class attribute is made by a lambda without captures");
    add_attribute(name, [] { return to_python(Make{}()); });
  }
};

// Installs the constructor; its parameters are those of the class's signature text.
template <class C, auto Fn>
void constructor(ClassBuilder<C>& b) {
  using Impl = ConstructorImpl<C, Fn>;
  static_assert(C::signature != nullptr, "a class with a constructor gives its signature text");
  static_assert(parameter_count(C::signature) == Impl::nparams,
                "the signature text of a class names another number of parameters than its "
                "constructor function takes");
  b.add_constructor(&Impl::tp_new, &Impl::prepared);
}

// A module-level function: `Fn(Args...)`, named in errors by its own name.
template <Text Sig, auto Fn>
PyMethodDef function_def() {
  using Impl = FunctionImpl<void, Sig, Fn>;
  static_assert(parameter_count(Sig.value) == Impl::nparams,
                "the signature text of a function names another number of parameters than its "
                "C++ function takes");
  if constexpr (Impl::nparams == 0) {
    return function_record(Sig.value, &Impl::noargs, METH_NOARGS, nullptr);
  } else {
    return function_record(Sig.value, as_cfunction(&Impl::fastcall), METH_FASTCALL | METH_KEYWORDS,
                           &Impl::prepared);
  }
}

}  // namespace vurek::py
