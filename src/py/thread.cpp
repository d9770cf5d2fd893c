#include "py/thread.hpp"

#include <atomic>

namespace vurek::py {

uint64_t current_thread() noexcept {
  static std::atomic<uint64_t> next{1};
  thread_local const uint64_t number = next.fetch_add(1, std::memory_order_relaxed);
  return number;
}

void report_foreign_drop(const char* type_path) noexcept {
  PendingError raised = PendingError::fetch();  // keep an error that is being raised meanwhile
  try {
    std::string text =
        std::string(type_path) + " is unsendable, but is being dropped on another thread";
    PyErr_SetString(PyExc_RuntimeError, text.c_str());
  } catch (...) {
    PyErr_NoMemory();
  }
  // The instance is half destroyed: report without it.
  PyErr_WriteUnraisable(nullptr);
  raised.restore();
}

}  // namespace vurek::py
