// The import road of a single-phase module, and registration of its attributes.
#pragma once
#include <cstdint>

#include "py/error.hpp"

namespace vurek::py {

// One module of the process: made by the first successful body in the main interpreter, then
// returned again. Any other interpreter is refused with ImportError and changes nothing.
class ModuleRoad {
 public:
  using Body = void (*)(PyObject* module);
  ModuleRoad(PyModuleDef* def, Body body) : def_(def), body_(body) {}
  // The whole initialiser: returns a new reference, or nullptr with the error set.
  PyObject* init() noexcept;

 private:
  PyModuleDef* def_;
  Body body_;
  PyObject* module_ = nullptr;
};

// Appends `name` to the module's `__all__` (made on first use), then sets the attribute.
void add_attribute(PyObject* module, const char* name, Ref value);
// Adds a class; a failed type creation becomes RuntimeError "An error occurred while
// initializing class <name>" with the creation error as its cause.
void add_class(PyObject* module, const char* name, PyTypeObject* (*type)());
// Adds a built-in function bound to the module.
void add_function(PyObject* module, PyMethodDef* def);

}  // namespace vurek::py
