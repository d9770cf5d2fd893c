// Binding of instances to the thread that created them.
#pragma once
#include <string>

#include "py/error.hpp"

namespace vurek::py {

inline unsigned long current_thread() { return PyThread_get_thread_ident(); }

class ThreadBinding {
 public:
  ThreadBinding() : owner_(current_thread()) {}
  bool on_owner() const { return owner_ == current_thread(); }
  // `type_path` names the instance contents in the message.
  void check(const char* type_path) const {
    if (!on_owner()) {
      fail(std::string(type_path) + " is unsendable, but sent to another thread");
    }
  }

 private:
  unsigned long owner_;
};

// Reports, without raising, that a bound instance is dropped on a foreign thread.
void report_foreign_drop(const char* type_path) noexcept;

}  // namespace vurek::py
