// Exclusive-use flags of instances: many shared holders or one exclusive holder.
#pragma once
#include <cstdint>

#include "py/error.hpp"

namespace vurek::py {

enum class Use { shared, exclusive };

// Raises RuntimeError "Already borrowed" (for exclusive use) or "Already mutably borrowed".
[[noreturn]] void refuse_borrow(Use use);

class BorrowFlag {
 public:
  // Raises the refusal of `refuse_borrow` when the flag is held against `use`.
  void acquire(Use use) {
    if (use == Use::exclusive) {
      if (state_ != 0) refuse_borrow(use);
      state_ = -1;
    } else {
      if (state_ < 0) refuse_borrow(use);
      ++state_;
    }
  }
  void release(Use use) {
    if (use == Use::exclusive) {
      state_ = 0;
    } else {
      --state_;
    }
  }

 private:
  int32_t state_ = 0;  // > 0: shared holders; -1: exclusive
};

// Holds a borrow for the length of a scope.
class Borrow {
 public:
  Borrow(BorrowFlag& flag, Use use) : flag_(flag), use_(use) { flag_.acquire(use_); }
  Borrow(const Borrow&) = delete;
  Borrow& operator=(const Borrow&) = delete;
  ~Borrow() { flag_.release(use_); }

 private:
  BorrowFlag& flag_;
  Use use_;
};

}  // namespace vurek::py
