#include "py/error.hpp"

#include <new>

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

void reword_type_error(const char* name) {
  if (!PyErr_ExceptionMatches(PyExc_TypeError)) return;
  PyObject *type, *value, *trace;
  PyErr_Fetch(&type, &value, &trace);
  PyErr_NormalizeException(&type, &value, &trace);
  Ref owned_type = Ref::steal(type), owned_value = Ref::steal(value), owned_trace = Ref::steal(trace);
  Ref text = Ref::steal(owned_value ? PyObject_Str(owned_value.get()) : nullptr);
  if (!text) return;
  Ref message = Ref::steal(PyUnicode_FromFormat("argument '%s': %U", name, text.get()));
  if (!message) return;
  PyErr_SetObject(PyExc_TypeError, message.get());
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
  } catch (const std::bad_alloc&) {
    PyErr_NoMemory();
  } catch (const std::exception& e) {
    set_internal_failure(e.what());
  } catch (...) {
    set_internal_failure("unknown internal error");
  }
}

}  // namespace vurek::py
