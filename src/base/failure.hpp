// A broken precondition inside the library; the Python boundary raises it as InternalFailure.
#pragma once
#include <stdexcept>
#include <string>

namespace vurek {

class InternalError : public std::runtime_error {
 public:
  explicit InternalError(const std::string& message) : std::runtime_error(message) {}
};

[[noreturn]] inline void fail(const std::string& message) { throw InternalError(message); }

}  // namespace vurek
