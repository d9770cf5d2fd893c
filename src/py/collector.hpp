// Holding the cycle collector off. Any allocation of an object it tracks may start a collection,
// which runs finalisers, which are Python code: while an address into an array's memory is in
// use, a finaliser could free that memory. Pauses nest and may end in any order; the collector
// resumes when the last one ends, if it ran before the first began.
#pragma once
#include <utility>

#include "py/python.hpp"

namespace vurek::py {

class CollectorPause {
 public:
  CollectorPause() : held_(true) {
    // Disabled again even when already paused, in case Python code enabled it meanwhile.
    const bool was_enabled = PyGC_Disable() != 0;
    if (depth_++ == 0) resume_ = was_enabled;
  }
  CollectorPause(CollectorPause&& other) noexcept : held_(std::exchange(other.held_, false)) {}
  CollectorPause(const CollectorPause&) = delete;
  CollectorPause& operator=(const CollectorPause&) = delete;
  CollectorPause& operator=(CollectorPause&&) = delete;
  ~CollectorPause() {
    if (held_ && --depth_ == 0 && resume_) PyGC_Enable();
  }

 private:
  bool held_;
  // Shared by every pause; only touched under the interpreter lock.
  inline static int depth_ = 0;
  inline static bool resume_ = false;
};

}  // namespace vurek::py
