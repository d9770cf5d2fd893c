// Binding of instances to the thread that created them.
#pragma once
#include <cstdint>

#include "py/error.hpp"

namespace vurek::py {

// A number of the calling thread that no other thread of the process ever gets. The
// interpreter's thread identifiers are recycled once a thread ends, so a later thread could
// pass for the creator of an instance.
uint64_t current_thread() noexcept;

// Fails with "<type_path> is unsendable, but sent to another thread".
[[noreturn]] void refuse_foreign_thread(const char* type_path);

class ThreadBinding {
 public:
  ThreadBinding() : owner_(current_thread()) {}
  bool on_owner() const { return owner_ == current_thread(); }
  // `type_path` names the instance contents in the message.
  void check(const char* type_path) const {
    if (!on_owner()) refuse_foreign_thread(type_path);
  }

 private:
  uint64_t owner_;
};

// Releases the interpreter lock for its scope, for a wait that runs no Python code and touches
// no interpreter object; the lock is taken back on every exit.
class WithoutInterpreterLock {
 public:
  WithoutInterpreterLock() : state_(PyEval_SaveThread()) {}
  ~WithoutInterpreterLock() { PyEval_RestoreThread(state_); }
  WithoutInterpreterLock(const WithoutInterpreterLock&) = delete;
  WithoutInterpreterLock& operator=(const WithoutInterpreterLock&) = delete;

 private:
  PyThreadState* state_;
};

// Reports, without raising, that a bound instance is dropped on a foreign thread.
void report_foreign_drop(const char* type_path) noexcept;

}  // namespace vurek::py
