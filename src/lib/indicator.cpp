#include "lib/indicator.hpp"

namespace vurek {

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
