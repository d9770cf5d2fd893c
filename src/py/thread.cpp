#include "py/thread.hpp"

#include <atomic>
#include <string>

namespace vurek::py {

namespace {
std::atomic<uint64_t> next_thread_number{1};
// Constant-initialised and in the static TLS block, so a read is one load, with no guard and no
// call into the dynamic loader; 0 until the thread first asks.
__attribute__((tls_model("initial-exec"))) thread_local uint64_t thread_number = 0;
}  // namespace

uint64_t current_thread() noexcept {
  if (thread_number == 0) {
    thread_number = next_thread_number.fetch_add(1, std::memory_order_relaxed);
  }
  return thread_number;
}

void refuse_foreign_thread(const char* type_path) {
  fail(std::string(type_path) + " is unsendable, but sent to another thread");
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
