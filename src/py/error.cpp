#include "py/error.hpp"

#include <new>
#include <stdexcept>

namespace vurek::py {

void raise(PyObject* type, const std::string& message) {
  PyErr_SetString(type, message.c_str());
  throw PyError{};
}

PyObject* internal_failure_type() {
  // Kept for the life of the process, shared by both modules; never a module attribute.
  static PyObject* type = nullptr;
  if (!type) {
    type = PyErr_NewException("vurek_core.InternalFailure", PyExc_BaseException, nullptr);
  }
  return type;
}

void set_internal_failure(const std::string& message) {
  PyObject* type = internal_failure_type();
  if (!type) return;  // the creation error stays set
  Ref text = Ref::steal(PyUnicode_FromStringAndSize(message.data(), Py_ssize_t(message.size())));
  if (!text) return;
  PyErr_SetObject(type, text.get());
}

PendingError PendingError::fetch() noexcept {
  PyObject *type, *value, *trace;
  PyErr_Fetch(&type, &value, &trace);
  return {Ref::steal(type), Ref::steal(value), Ref::steal(trace)};
}

void PendingError::normalize() noexcept {
  if (!type) return;
  PyObject *t = type.release(), *v = value.release(), *tb = trace.release();
  PyErr_NormalizeException(&t, &v, &tb);
  type = Ref::steal(t);
  value = Ref::steal(v);
  trace = Ref::steal(tb);
  if (value && trace && PyExceptionInstance_Check(value.get())) {
    PyException_SetTraceback(value.get(), trace.get());
  }
}

void PendingError::restore() noexcept {
  PyErr_Restore(type.release(), value.release(), trace.release());
}

void reword_type_error(const char* name) {
  if (!PyErr_ExceptionMatches(PyExc_TypeError)) return;
  PendingError first = PendingError::fetch();
  first.normalize();
  // Only a plain TypeError is re-worded: a subclass keeps its own type for callers that
  // catch it.
  if (!first.value ||
      Py_TYPE(first.value.get()) != reinterpret_cast<PyTypeObject*>(PyExc_TypeError)) {
    first.restore();
    return;
  }
  Ref text = Ref::steal(PyObject_Str(first.value.get()));
  Ref message =
      Ref::steal(text ? PyUnicode_FromFormat("argument '%s': %U", name, text.get()) : nullptr);
  Ref reworded = Ref::steal(
      message ? PyObject_CallFunctionObjArgs(PyExc_TypeError, message.get(), nullptr) : nullptr);
  if (!reworded) {  // keep the first error rather than the failure to re-word it
    PyErr_Clear();
    first.restore();
    return;
  }
  // The re-worded error stands in for the first one: it keeps its chain and its traceback
  // (the frames of any Python code that ran the conversion).
  for (const char* attr : {"__cause__", "__context__", "__suppress_context__"}) {
    Ref v = Ref::steal(PyObject_GetAttrString(first.value.get(), attr));
    if (!v || PyObject_SetAttrString(reworded.get(), attr, v.get()) < 0) PyErr_Clear();
  }
  PyErr_Restore(Ref::borrow(PyExc_TypeError).release(), reworded.release(), first.trace.release());
}

std::string wrong_class_text(PyObject* obj, const char* expected) {
  std::string given = "?";
  Ref qualname = Ref::steal(PyObject_GetAttrString((PyObject*)Py_TYPE(obj), "__qualname__"));
  if (qualname) {
    if (const char* utf8 = PyUnicode_AsUTF8AndSize(qualname.get(), nullptr)) given = utf8;
  }
  PyErr_Clear();
  return "'" + given + "' object cannot be converted to '" + expected + "'";
}

void set_error_from_exception() noexcept {
  try {
    throw;
  } catch (const PyError&) {
    if (!PyErr_Occurred()) set_internal_failure("an error was reported without an exception");
  } catch (const InternalError& e) {
    set_internal_failure(e.what());
  } catch (const std::bad_alloc&) {  // bad_array_new_length included
    PyErr_NoMemory();
  } catch (const std::length_error&) {
    // A size beyond what a container can hold: the memory asked for cannot be had.
    PyErr_NoMemory();
  } catch (const std::exception& e) {
    set_internal_failure(e.what());
  } catch (...) {
    set_internal_failure("unknown internal error");
  }
}

}  // namespace vurek::py
