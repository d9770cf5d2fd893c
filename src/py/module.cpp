#include "py/module.hpp"

#include <string>

namespace vurek::py {

namespace {

// CPython numbers its main interpreter 0. Only that one may make the modules: their module
// objects and classes live for the process, so they must not belong to an interpreter that can
// be destroyed, and an interpreter that imports them later must not find them taken.
constexpr int64_t kMainInterpreter = 0;

}  // namespace

PyObject* ModuleRoad::init() noexcept {
  int64_t id = PyInterpreterState_GetID(PyInterpreterState_Get());
  if (id == -1) return nullptr;
  if (id != kMainInterpreter) {
    PyErr_SetString(PyExc_ImportError,
                    "this module does not support sub-interpreters: it can only be loaded in "
                    "the main interpreter");
    return nullptr;
  }
  if (module_) return Ref::borrow(module_).release();
  Ref module = Ref::steal(PyModule_Create2(def_, PYTHON_ABI_VERSION));
  if (!module) return nullptr;
  try {
    body_(module.get());
  } catch (...) {
    set_error_from_exception();
    return nullptr;  // the new module is dropped; the next import runs the body again
  }
  // Kept for the life of the process as a plain pointer that is never released (not even at
  // exit, when the interpreter may be gone); the caller gets a reference of its own.
  module_ = Ref::borrow(module.get()).release();
  return module.release();
}

void add_attribute(PyObject* module, const char* name, Ref value) {
  Ref all = Ref::steal(PyObject_GetAttrString(module, "__all__"));
  if (!all) {
    if (!PyErr_ExceptionMatches(PyExc_AttributeError)) throw PyError{};
    PyErr_Clear();
    all = check(Ref::steal(PyList_New(0)));
    if (PyObject_SetAttrString(module, "__all__", all.get()) < 0) throw PyError{};
  }
  Ref text = check(Ref::steal(PyUnicode_FromString(name)));
  if (PyList_Append(all.get(), text.get()) < 0) throw PyError{};
  if (PyObject_SetAttrString(module, name, value.get()) < 0) throw PyError{};
}

void add_class(PyObject* module, const char* name, PyTypeObject* (*type)()) {
  PyTypeObject* tp = type();
  if (!tp) {
    PendingError cause = PendingError::fetch();
    cause.normalize();
    std::string text = std::string("An error occurred while initializing class ") + name;
    Ref error = check(Ref::steal(PyObject_CallFunction(PyExc_RuntimeError, "s", text.c_str())));
    if (cause.value) PyException_SetCause(error.get(), cause.value.release());  // steals
    PyErr_SetObject(PyExc_RuntimeError, error.get());
    throw PyError{};
  }
  add_attribute(module, name, Ref::borrow(reinterpret_cast<PyObject*>(tp)));
}

void add_function(PyObject* module, PyMethodDef* def) {
  Ref module_name = check(Ref::steal(PyModule_GetNameObject(module)));
  Ref fn = check(Ref::steal(PyCFunction_NewEx(def, module, module_name.get())));
  add_attribute(module, def->ml_name, std::move(fn));
}

}  // namespace vurek::py
