// Every type built from its recipe, by code compiled once.
#include "py/class.hpp"

#include <deque>
#include <string>
#include <vector>

namespace vurek::py {

struct TypeRecipe::Tables {
  struct Attribute {
    const char* name;
    Ref (*make)();
  };

  std::deque<std::string> strings;
  std::deque<Prepared> prepared;
  std::vector<PyMethodDef> methods;
  std::vector<PyGetSetDef> getsets;
  std::vector<PyType_Slot> slots;
  std::vector<Attribute> attributes;

  const char* keep(std::string s) { return strings.emplace_back(std::move(s)).c_str(); }
};

namespace {

// "Ohlcv.push" for a method, "OhlcvBar.__new__" for a constructor (its signature has no name),
// "pnl" for a module function.
Prepared prepare(const char* class_name, const char* sig_text, const char* fallback) {
  Prepared p{Signature::parse(sig_text), {}};
  std::string name = p.sig.name.empty() ? fallback : p.sig.name;
  p.function = class_name ? std::string(class_name) + "." + name : name;
  return p;
}

std::string name_of(const char* sig) {
  std::string s(sig);
  return s.substr(0, s.find('('));
}

// The interpreter reads a text signature from the head of the documentation.
std::string doc_of(const char* sig) { return std::string(sig) + "\n--\n\n"; }

bool has_slot(const std::vector<PyType_Slot>& slots, int id) {
  for (const PyType_Slot& s : slots) {
    if (s.slot == id) return true;
  }
  return false;
}

PyObject* no_constructor(PyTypeObject* type, PyObject*, PyObject*) {
  Ref name = Ref::steal(PyObject_GetAttrString(reinterpret_cast<PyObject*>(type), "__name__"));
  if (name) PyErr_Format(PyExc_TypeError, "No constructor defined for %U", name.get());
  return nullptr;
}

}  // namespace

TypeRecipe::TypeRecipe(const TypeHead& head) : head_(head), tables_(new Tables()) {}

void TypeRecipe::add_method(const char* sig, PyCFunction fn, int flags, const Prepared** prepared) {
  Tables& t = *tables_;
  t.methods.push_back({t.keep(name_of(sig)), fn, flags, t.keep(doc_of(sig))});
  if (prepared) *prepared = &t.prepared.emplace_back(prepare(head_.name, sig, ""));
}

void TypeRecipe::add_property(const char* name, getter get, setter set, const char* doc) {
  Tables& t = *tables_;
  const char* kept = t.keep(name);
  t.getsets.push_back(
      {kept, get, set, doc ? t.keep(doc) : nullptr, set ? const_cast<char*>(kept) : nullptr});
}

void TypeRecipe::add_constructor(newfunc fn, const Prepared** prepared) {
  *prepared = &tables_->prepared.emplace_back(prepare(head_.name, head_.signature, "__new__"));
  raw_slot(Py_tp_new, reinterpret_cast<void*>(fn));
}

void TypeRecipe::add_attribute(const char* name, Ref (*make)()) {
  tables_->attributes.push_back({name, make});
}

void TypeRecipe::raw_slot(int slot, void* fn) { tables_->slots.push_back({slot, fn}); }

void build_type(TypeRecipe& recipe, PyTypeObject*& type) {
  const TypeHead& head = recipe.head_;
  TypeRecipe::Tables& t = *recipe.tables_;
  t.methods.push_back({nullptr, nullptr, 0, nullptr});
  t.getsets.push_back({nullptr, nullptr, nullptr, nullptr, nullptr});
  std::vector<PyType_Slot> slots = t.slots;
  slots.push_back({Py_tp_dealloc, reinterpret_cast<void*>(head.dealloc)});
  if (!has_slot(slots, Py_tp_new)) {
    slots.push_back({Py_tp_new, reinterpret_cast<void*>(&no_constructor)});
  }
  if (head.signature) {
    std::string doc = std::string(head.name) + head.signature + "\n--\n\n";
    slots.push_back({Py_tp_doc, const_cast<char*>(t.keep(std::move(doc)))});
  }
  if (t.methods.size() > 1) slots.push_back({Py_tp_methods, t.methods.data()});
  if (t.getsets.size() > 1) slots.push_back({Py_tp_getset, t.getsets.data()});
  slots.push_back({0, nullptr});
  // The type keeps pointing at the name of its spec.
  const char* full_name = t.keep(std::string("builtins.") + head.name);
  PyType_Spec spec{full_name, head.instance_size, 0, Py_TPFLAGS_DEFAULT, slots.data()};
  Ref tp = Ref::steal(PyType_FromSpec(&spec));
  if (!tp) {
    // The interpreter may fail here without setting an error (seen when memory runs out).
    if (!PyErr_Occurred()) {
      PyErr_Format(PyExc_SystemError, "the type object of %s could not be built", head.name);
    }
    return;
  }
  // A class attribute may be an instance of the class itself (TradeDirection.Long), so the
  // type is reachable while attributes are made, and withdrawn again if one of them fails.
  type = reinterpret_cast<PyTypeObject*>(tp.get());
  for (const auto& a : t.attributes) {
    Ref value;
    try {
      value = a.make();
    } catch (...) {
      set_error_from_exception();
      type = nullptr;
      return;
    }
    if (PyObject_SetAttrString(tp.get(), a.name, value.get()) < 0) {
      type = nullptr;
      return;
    }
  }
  tp.release();  // kept for the process
}

PyMethodDef function_record(const char* sig, PyCFunction fn, int flags, const Prepared** prepared) {
  // Kept for the process, never destroyed: the module's function objects point into these, and
  // they outlive the exit handlers that would destroy a static.
  static auto& strings = *new std::deque<std::string>;
  static auto& prepared_signatures = *new std::deque<Prepared>;
  const char* name = strings.emplace_back(name_of(sig)).c_str();
  const char* doc = strings.emplace_back(doc_of(sig)).c_str();
  if (prepared) *prepared = &prepared_signatures.emplace_back(prepare(nullptr, sig, ""));
  return {name, fn, flags, doc};
}

Ref new_instance(PyTypeObject* type) {
  auto alloc = reinterpret_cast<allocfunc>(PyType_GetSlot(type, Py_tp_alloc));
  Ref obj = check(Ref::steal(alloc(type, 0)));
  auto* head = reinterpret_cast<ObjectHead*>(obj.get());
  new (&head->borrow) BorrowFlag();
  new (&head->thread) ThreadBinding();
  return obj;
}

UnfinishedInstance::~UnfinishedInstance() {
  if (obj_) free_instance(obj_.release());
}

void check_instance(PyObject* o, PyTypeObject* type, const char* name) {
  if (type && PyObject_TypeCheck(o, type)) return;
  if (!PyErr_Occurred()) raise(PyExc_TypeError, wrong_class_text(o, name));
  throw PyError{};
}

void refuse_attribute_delete() { raise(PyExc_AttributeError, "can't delete attribute"); }

void type_unavailable(const char* name) {
  PyErr_Print();
  fail(std::string("failed to create type object for ") + name);
}

bool may_release(PyObject* self, const char* type_path) noexcept {
  if (type_path == nullptr) return true;
  if (reinterpret_cast<ObjectHead*>(self)->thread.on_owner()) return true;
  report_foreign_drop(type_path);
  return false;
}

void free_instance(PyObject* self) noexcept {
  PyTypeObject* tp = Py_TYPE(self);
  auto free_fn = reinterpret_cast<freefunc>(PyType_GetSlot(tp, Py_tp_free));
  free_fn(self);
  Py_DECREF(tp);
}

}  // namespace vurek::py
