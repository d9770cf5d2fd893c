#include "lib/indicator.hpp"

#include <algorithm>
#include <map>

namespace vurek {

lib::CtxArg py::Converter<lib::CtxArg>::convert(PyObject* o) {
  // The type check raises the wrong-class TypeError naming Ctx; the thread check an
  // InternalFailure naming the Ctx type path.
  Object<CtxClass>& obj = Class<CtxClass>::arg(o);
  try {
    Borrow use(obj.borrow, Use::shared);
    return {obj.value.ctx};
  } catch (const PyError&) {
    // Only the borrow can refuse here: the Ctx object is in exclusive use.
    PyErr_Clear();
    fail("Already mutably borrowed: the Ctx object is in exclusive use");
  }
}

namespace lib {

namespace {

std::map<std::string_view, TypeGetter>& registry() {
  static std::map<std::string_view, TypeGetter> classes;
  return classes;
}

}  // namespace

Registrar::Registrar(const char* name, TypeGetter type) { registry()[name] = type; }

TypeGetter registered_indicator(std::string_view name) {
  auto it = registry().find(name);
  return it == registry().end() ? nullptr : it->second;
}

std::vector<std::string_view> registered_names() {
  std::vector<std::string_view> names;
  for (const auto& [name, type] : registry()) names.push_back(name);
  return names;
}

}  // namespace lib

}  // namespace vurek
