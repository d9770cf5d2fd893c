#include "lib/indicator.hpp"

namespace vurek {

lib::FlagColumn py::Converter<lib::FlagColumn>::convert(PyObject* o) {
  lib::FlagColumn column;
  check_sequence(o);
  column.values.reserve(known_size(o));
  for_each_item(o, [&](PyObject* item) {
    std::optional<bool> flag = Converter<std::optional<bool>>::convert(item);
    column.values.push_back(flag ? to_flag(*flag) : Flag::na);
  });
  return column;
}

lib::CtxArg py::Converter<lib::CtxArg>::convert(PyObject* o) {
  // The type check raises the wrong-class TypeError naming Ctx; the thread check an
  // InternalFailure naming the Ctx type path.
  Object<CtxClass>& obj = Class<CtxClass>::arg(o);
  try {
    Borrow use(obj.borrow, Use::shared);
    return {obj.value.ctx};
  } catch (const PyError&) {
    // Only the borrow can refuse here: the Ctx object is in exclusive use. Its RuntimeError is
    // taken out and dropped for the internal failure.
    PendingError::fetch();
    fail("Already mutably borrowed: the Ctx object is in exclusive use");
  }
}

}  // namespace vurek
