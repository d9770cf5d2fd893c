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
// and binds plain C++ functions on the record; this header matches and converts arguments,
// takes the instance (type, thread, borrow), converts results and builds the heap type.
#pragma once
#include <algorithm>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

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

// The instance layout of class C.
template <class C>
struct Object {
  PyObject_HEAD BorrowFlag borrow;
  ThreadBinding thread;
  typename C::Record value;
};

template <class C>
class Class;

// PyMethodDef keeps every calling convention under one pointer type.
template <class F>
PyCFunction as_cfunction(F f) {
  return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(f));
}

// Collects the members of a class while its type is built; kept for the life of the process,
// since the interpreter's descriptors point into these tables.
template <class C>
class ClassBuilder {
 public:
  // Instance method bound to `Fn(Record&|const Record&|Object<C>&, Args...)`.
  template <Text Sig, auto Fn, Use U = Use::shared>
  void method();
  // Static method bound to `Fn(Args...)`.
  template <Text Sig, auto Fn>
  void static_method();
  // Read-only property bound to `Fn(const Record&)`, with an optional documentation text.
  template <auto Fn>
  void getter(const char* name, const char* doc = nullptr);
  // Read-write property: `Get(const Record&)`, `Set(Record&, T)`.
  template <auto Get, auto Set>
  void property(const char* name);
  // Read-write property of one record member, `&Record::field`, converted by its type.
  template <auto Member>
  void field(const char* name);
  // Read-only property of one record member.
  template <auto Member>
  void field_getter(const char* name, const char* doc = nullptr);
  // Slots taking only the instance: repr, str, iter, iternext, nb_int...
  template <int Slot, auto Fn, Use U = Use::shared>
  void unary_slot();
  // `len()`.
  template <auto Fn, Use U = Use::shared>
  void len_slot();
  // `obj[key]`, the key converted as the function's second parameter.
  template <auto Fn, Use U = Use::shared>
  void getitem_slot(const char* key_name);
  // A raw slot function, for the rare slot that needs the interpreter's own protocol.
  void raw_slot(int slot, void* fn) { slots_.push_back({slot, fn}); }
  // Class attribute set on the type after creation.
  template <class Make>
  void attribute(const char* name, Make make) {
    attributes_.push_back({name, [make]() { return to_python(make()); }});
  }

 private:
  friend class Class<C>;
  const char* keep(std::string s) { return strings_.emplace_back(std::move(s)).c_str(); }
  const char* method_doc(const char* sig) { return keep(std::string(sig) + "\n--\n\n"); }
  const char* method_name(const char* sig) {
    std::string s(sig);
    return keep(s.substr(0, s.find('(')));
  }

  std::deque<std::string> strings_;
  std::vector<PyMethodDef> methods_;
  std::vector<PyGetSetDef> getsets_;
  std::vector<PyType_Slot> slots_;
  struct Attribute {
    const char* name;
    std::function<Ref()> make;
  };
  std::vector<Attribute> attributes_;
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

// The parsed signature and the name used in argument errors, prepared once per binding.
struct Prepared {
  Signature sig;
  std::string function;  // e.g. "Ohlcv.push"
};

inline Prepared prepare(const char* class_name, const char* sig_text, const char* fallback) {
  Prepared p{Signature::parse(sig_text), {}};
  std::string name = p.sig.name.empty() ? fallback : p.sig.name;
  p.function = class_name ? std::string(class_name) + "." + name : name;
  return p;
}

template <class R>
Ref call_to_python(auto&& call) {
  if constexpr (std::is_void_v<R>) {
    call();
    return none();
  } else {
    return to_python(call());
  }
}

// Converts matched arguments `in[0..n)` to the parameter types `Args` (a tuple of types).
template <class Args, size_t... I>
auto convert_all(const Signature& sig, PyObject** in, std::index_sequence<I...>) {
  // Braced initialisation keeps the order of conversion: parameter order.
  return std::tuple<Plain<std::tuple_element_t<I, Args>>...>{
      convert_arg<Plain<std::tuple_element_t<I, Args>>>(in[I], sig.params[I].name.c_str())...};
}

}  // namespace detail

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
    if (!tp) {
      PyErr_Print();
      fail(std::string("failed to create type object for ") + C::name);
    }
    return make(tp, std::move(record));
  }

  // The instance behind `self` with the thread checked, or TypeError.
  static Obj& self(PyObject* o) {
    if (!type() || !PyObject_TypeCheck(o, type_)) {
      if (!PyErr_Occurred()) raise(PyExc_TypeError, wrong_class_text(o, C::name));
      throw PyError{};
    }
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
  static Ref make(PyTypeObject* tp, Record record) {
    auto alloc = reinterpret_cast<allocfunc>(PyType_GetSlot(tp, Py_tp_alloc));
    Ref obj = check(Ref::steal(alloc(tp, 0)));  // on failure `record` is released here
    Obj* o = reinterpret_cast<Obj*>(obj.get());
    new (&o->borrow) BorrowFlag();
    new (&o->thread) ThreadBinding();
    new (&o->value) Record(std::move(record));
    return obj;
  }

  static void dealloc(PyObject* self) {
    Obj* o = reinterpret_cast<Obj*>(self);
    PyTypeObject* tp = Py_TYPE(self);
    bool release = true;
    if (C::type_path != nullptr) {
      if (!o->thread.on_owner()) {
        report_foreign_drop(C::type_path);
        release = false;  // the record stays in place, unreleased
      }
    }
    if (release) o->value.~Record();
    auto free_fn = reinterpret_cast<freefunc>(PyType_GetSlot(tp, Py_tp_free));
    free_fn(self);
    Py_DECREF(tp);
  }

  static PyObject* no_constructor(PyTypeObject*, PyObject*, PyObject*) {
    PyErr_SetString(PyExc_TypeError,
                    (std::string("No constructor defined for ") + C::name).c_str());
    return nullptr;
  }

  static void build() {
    auto* b = new ClassBuilder<C>();  // kept: descriptors point into it
    C::define(*b);
    b->methods_.push_back({nullptr, nullptr, 0, nullptr});
    b->getsets_.push_back({nullptr, nullptr, nullptr, nullptr, nullptr});
    std::vector<PyType_Slot> slots = b->slots_;
    slots.push_back({Py_tp_dealloc, reinterpret_cast<void*>(&dealloc)});
    if (!has_slot(slots, Py_tp_new)) {
      slots.push_back({Py_tp_new, reinterpret_cast<void*>(&no_constructor)});
    }
    if (C::signature) {
      slots.push_back({Py_tp_doc, const_cast<char*>(
                                      b->keep(std::string(C::name) + C::signature + "\n--\n\n"))});
    }
    if (b->methods_.size() > 1) slots.push_back({Py_tp_methods, b->methods_.data()});
    if (b->getsets_.size() > 1) slots.push_back({Py_tp_getset, b->getsets_.data()});
    slots.push_back({0, nullptr});
    static const std::string full_name = std::string("builtins.") + C::name;
    PyType_Spec spec{full_name.c_str(), int(sizeof(Obj)), 0, Py_TPFLAGS_DEFAULT, slots.data()};
    Ref tp = Ref::steal(PyType_FromSpec(&spec));
    if (!tp) {
      // The interpreter may fail here without setting an error (seen when memory runs out).
      if (!PyErr_Occurred()) {
        PyErr_Format(PyExc_SystemError, "the type object of %s could not be built", C::name);
      }
      return;
    }
    // A class attribute may be an instance of the class itself (TradeDirection.Long), so the
    // type is reachable while attributes are made, and withdrawn again if one of them fails.
    type_ = reinterpret_cast<PyTypeObject*>(tp.get());
    for (auto& a : b->attributes_) {
      Ref value;
      try {
        value = a.make();
      } catch (...) {
        set_error_from_exception();
        type_ = nullptr;
        return;
      }
      if (PyObject_SetAttrString(tp.get(), a.name, value.get()) < 0) {
        type_ = nullptr;
        return;
      }
    }
    tp.release();  // kept for the process
  }

  static bool has_slot(const std::vector<PyType_Slot>& slots, int id) {
    return std::any_of(slots.begin(), slots.end(),
                       [id](const PyType_Slot& s) { return s.slot == id; });
  }

  inline static PyTypeObject* type_ = nullptr;
  template <class>
  friend class ClassBuilder;
  template <class, auto, Use>
  friend struct Invoke;
};

// Takes the instance as the bound function's first parameter wants it and calls the function.
template <class C, auto Fn, Use U>
struct Invoke {
  using Traits = detail::FnTraits<decltype(Fn)>;
  using First = detail::Plain<std::tuple_element_t<0, typename Traits::Args>>;

  template <class... A>
  static decltype(auto) call(PyObject* self, A&&... args) {
    Object<C>& obj = Class<C>::self(self);
    Borrow b(obj.borrow, U);
    if constexpr (std::is_same_v<First, Object<C>>) {
      return Fn(obj, std::forward<A>(args)...);
    } else {
      return Fn(obj.value, std::forward<A>(args)...);
    }
  }
};

// Instance-method trampolines.
template <class C, Text Sig, auto Fn, Use U>
struct MethodImpl {
  using Traits = detail::FnTraits<decltype(Fn)>;
  using R = typename Traits::Result;
  static constexpr size_t nparams = Traits::arity - 1;

  static const detail::Prepared& prepared() {
    static const detail::Prepared p = detail::prepare(C::name, Sig.value, "");
    return p;
  }

  static PyObject* noargs(PyObject* self, PyObject*);

  static PyObject* fastcall(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                            PyObject* kwnames) {
    return guard(
        [&] {
          const detail::Prepared& p = prepared();
          PyObject* matched[nparams];
          match_fastcall(p.sig, p.function.c_str(), args, nargs, kwnames, matched);
          // Take the instance before converting, so a refused borrow wins over bad arguments.
          Object<C>& obj = Class<C>::self(self);
          Borrow b(obj.borrow, U);
          using Params = typename detail::Tail<typename Traits::Args>::type;
          auto converted =
              detail::convert_all<Params>(p.sig, matched, std::make_index_sequence<nparams>{});
          return detail::call_to_python<R>([&]() -> decltype(auto) {
                   return std::apply(
                       [&](auto&&... a) -> decltype(auto) {
                         if constexpr (std::is_same_v<typename Invoke<C, Fn, U>::First,
                                                      Object<C>>) {
                           return Fn(obj, std::move(a)...);
                         } else {
                           return Fn(obj.value, std::move(a)...);
                         }
                       },
                       converted);
                 })
              .release();
        },
        (PyObject*)nullptr);
  }
};

// Static methods, module functions and constructors: no instance.
template <Text Sig, auto Fn>
struct FunctionImpl {
  using Traits = detail::FnTraits<decltype(Fn)>;
  using R = typename Traits::Result;
  static constexpr size_t nparams = Traits::arity;

  static PyObject* run(const detail::Prepared& p, PyObject** matched) {
    auto converted = detail::convert_all<typename Traits::Args>(
        p.sig, matched, std::make_index_sequence<nparams>{});
    return detail::call_to_python<R>(
               [&]() -> decltype(auto) { return std::apply(Fn, std::move(converted)); })
        .release();
  }

  static PyObject* noargs(PyObject*, PyObject*) {
    return guard(
        [&] {
          return detail::call_to_python<R>([&]() -> decltype(auto) { return Fn(); }).release();
        },
        (PyObject*)nullptr);
  }

  template <const char* const* ClassName>
  static PyObject* fastcall(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return guard(
        [&] {
          static const detail::Prepared p = detail::prepare(*ClassName, Sig.value, "");
          PyObject* matched[nparams > 0 ? nparams : 1];
          match_fastcall(p.sig, p.function.c_str(), args, nargs, kwnames, matched);
          return run(p, matched);
        },
        (PyObject*)nullptr);
  }
};

template <class C>
inline constexpr const char* class_name_of = C::name;

template <class C>
template <Text Sig, auto Fn, Use U>
void ClassBuilder<C>::method() {
  using Impl = MethodImpl<C, Sig, Fn, U>;
  if constexpr (Impl::nparams == 0) {
    methods_.push_back({method_name(Sig.value), &Impl::noargs, METH_NOARGS, method_doc(Sig.value)});
  } else {
    methods_.push_back({method_name(Sig.value), as_cfunction(&Impl::fastcall),
                        METH_FASTCALL | METH_KEYWORDS, method_doc(Sig.value)});
  }
}

template <class C>
template <Text Sig, auto Fn>
void ClassBuilder<C>::static_method() {
  using Impl = FunctionImpl<Sig, Fn>;
  if constexpr (Impl::nparams == 0) {
    methods_.push_back(
        {method_name(Sig.value), &Impl::noargs, METH_NOARGS | METH_STATIC, method_doc(Sig.value)});
  } else {
    methods_.push_back({method_name(Sig.value),
                        as_cfunction(&Impl::template fastcall<&class_name_of<C>>),
                        METH_FASTCALL | METH_KEYWORDS | METH_STATIC, method_doc(Sig.value)});
  }
}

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

// A method without parameters is the same call as a slot taking only the instance.
template <class C, Text Sig, auto Fn, Use U>
PyObject* MethodImpl<C, Sig, Fn, U>::noargs(PyObject* self, PyObject*) {
  return SlotImpl<C, Fn, U>::unary(self);
}

template <class C, auto Set>
struct SetterImpl {
  using Value =
      detail::Plain<std::tuple_element_t<1, typename detail::FnTraits<decltype(Set)>::Args>>;
  static int set(PyObject* self, PyObject* value, void* closure) {
    return guard(
        [&] {
          const char* name = static_cast<const char*>(closure);
          if (!value) raise(PyExc_AttributeError, "can't delete attribute");
          // Convert first, then take the instance.
          Value v = convert_arg<Value>(value, name);
          Invoke<C, Set, Use::exclusive>::call(self, std::move(v));
          return 0;
        },
        -1);
  }
};

template <class C>
template <auto Fn>
void ClassBuilder<C>::getter(const char* name, const char* doc) {
  getsets_.push_back({keep(name), &SlotImpl<C, Fn, Use::shared>::get, nullptr,
                      doc ? keep(doc) : nullptr, nullptr});
}

template <class C>
template <auto Get, auto Set>
void ClassBuilder<C>::property(const char* name) {
  const char* kept = keep(name);
  getsets_.push_back({kept, &SlotImpl<C, Get, Use::shared>::get, &SetterImpl<C, Set>::set, nullptr,
                      const_cast<char*>(kept)});
}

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

template <class C>
template <auto Member>
void ClassBuilder<C>::field(const char* name) {
  property<&detail::get_member<Member>, &detail::set_member<Member>>(name);
}

template <class C>
template <auto Member>
void ClassBuilder<C>::field_getter(const char* name, const char* doc) {
  getter<&detail::get_member<Member>>(name, doc);
}

template <class C>
template <int Slot, auto Fn, Use U>
void ClassBuilder<C>::unary_slot() {
  slots_.push_back({Slot, reinterpret_cast<void*>(&SlotImpl<C, Fn, U>::unary)});
}

template <class C>
template <auto Fn, Use U>
void ClassBuilder<C>::len_slot() {
  slots_.push_back({Py_mp_length, reinterpret_cast<void*>(&SlotImpl<C, Fn, U>::len)});
  slots_.push_back({Py_sq_length, reinterpret_cast<void*>(&SlotImpl<C, Fn, U>::len)});
}

template <class C>
template <auto Fn, Use U>
void ClassBuilder<C>::getitem_slot(const char* key_name) {
  SlotImpl<C, Fn, U>::key_name = key_name;
  slots_.push_back({Py_mp_subscript, reinterpret_cast<void*>(&SlotImpl<C, Fn, U>::getitem)});
}

// Constructor `Fn(Args...) -> Record`, matched against C::signature as "Class.__new__()".
template <class C, auto Fn>
struct ConstructorImpl {
  using Traits = detail::FnTraits<decltype(Fn)>;
  static constexpr size_t nparams = Traits::arity;
  static PyObject* tp_new(PyTypeObject*, PyObject* args, PyObject* kwargs) {
    return guard(
        [&] {
          static const detail::Prepared p = detail::prepare(C::name, C::signature, "__new__");
          PyObject* matched[nparams > 0 ? nparams : 1];
          match_tuple(p.sig, p.function.c_str(), args, kwargs, matched);
          auto converted = detail::convert_all<typename Traits::Args>(
              p.sig, matched, std::make_index_sequence<nparams>{});
          auto made = std::apply(Fn, std::move(converted));
          if constexpr (std::is_same_v<decltype(made), Ref>) {
            return made.release();
          } else {
            return Class<C>::wrap(std::move(made)).release();
          }
        },
        (PyObject*)nullptr);
  }
};

// Installs the constructor; its parameters are those of the class's signature text.
template <class C, auto Fn>
void constructor(ClassBuilder<C>& b) {
  b.raw_slot(Py_tp_new, reinterpret_cast<void*>(&ConstructorImpl<C, Fn>::tp_new));
}

// A module-level function: `Fn(Args...)`, named in errors by its own name.
template <Text Sig, auto Fn>
PyMethodDef function_def() {
  using Impl = FunctionImpl<Sig, Fn>;
  static const std::string name =
      std::string(Sig.value).substr(0, std::string(Sig.value).find('('));
  static const std::string doc = std::string(Sig.value) + "\n--\n\n";
  if constexpr (Impl::nparams == 0) {
    return {name.c_str(), &Impl::noargs, METH_NOARGS, doc.c_str()};
  } else {
    static constexpr const char* no_class = nullptr;
    return {name.c_str(), as_cfunction(&Impl::template fastcall<&no_class>),
            METH_FASTCALL | METH_KEYWORDS, doc.c_str()};
  }
}

}  // namespace vurek::py
