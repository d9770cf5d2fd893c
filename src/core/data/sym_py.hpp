// Python classes `Sym` and `SymKind`.
#pragma once
#include "core/data/sym.hpp"
#include "py/class.hpp"

namespace vurek {

struct SymClass {
  using Record = Sym;
  static constexpr const char* name = "Sym";
  static constexpr const char* signature = "()";
  static constexpr const char* type_path = nullptr;
  static void define(py::ClassBuilder<SymClass>& b);
};

struct SymKindClass {
  using Record = SymKind;
  static constexpr const char* name = "SymKind";
  static constexpr const char* signature = nullptr;
  static constexpr const char* type_path = nullptr;
  static void define(py::ClassBuilder<SymKindClass>& b);
};

// These hand a Sym or SymKind to Python through its binding class, so code returning either type
// needs no other conversion.
inline py::Ref to_python(const Sym& sym) { return py::Class<SymClass>::wrap(sym); }
inline py::Ref to_python(const SymKind& kind) { return py::Class<SymKindClass>::wrap(kind); }

}  // namespace vurek

// Taking a Sym or SymKind argument copies the value, texts included.
template <>
struct vurek::py::Converter<vurek::Sym> {
  static Sym convert(PyObject* o) { return Class<SymClass>::copy_of(o); }
};
template <>
struct vurek::py::Converter<vurek::SymKind> {
  static SymKind convert(PyObject* o) { return Class<SymKindClass>::copy_of(o); }
};
