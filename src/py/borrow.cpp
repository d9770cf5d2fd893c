/*
 * Raises the refusal, with a message chosen by the refused use.
 */
#include "py/borrow.hpp"

namespace vurek::py {

void refuse_borrow(Use use) {
  raise(PyExc_RuntimeError,
        use == Use::exclusive ? "Already borrowed" : "Already mutably borrowed");
}

}  // namespace vurek::py
