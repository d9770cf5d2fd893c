// Exclusive-use flags of instances: many shared holders or one exclusive holder.
#pragma once
#include "base/use_flag.hpp"
#include "py/error.hpp"

namespace vurek::py {

using vurek::Use;

// Raises RuntimeError "Already borrowed" (for exclusive use) or "Already mutably borrowed".
[[noreturn]] void refuse_borrow(Use use);

// The flag guards an instance against re-entry on the thread that holds the interpreter lock:
// a plain word.
class BorrowFlag : public UseFlag<int32_t, &refuse_borrow> {};

// Holds a borrow for the length of a scope.
class Borrow : public UseScope<BorrowFlag> {
 public:
  using UseScope::UseScope;
};

}  // namespace vurek::py
