// Owned references to interpreter objects: a move-only handle whose destructor releases.
#pragma once
#include <utility>

#include "py/python.hpp"

namespace vurek::py {

class Ref {
 public:
  Ref() = default;
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  Ref(Ref&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
  Ref& operator=(Ref&& other) noexcept {
    Ref old(std::move(*this));
    ptr_ = std::exchange(other.ptr_, nullptr);
    return *this;
  }
  ~Ref() { Py_XDECREF(ptr_); }

  // Takes over a new reference (the result of most C-API calls); nullptr stays empty.
  static Ref steal(PyObject* p) { return Ref(p); }
  // Adds a reference to a borrowed object.
  static Ref borrow(PyObject* p) {
    Py_XINCREF(p);
    return Ref(p);
  }

  PyObject* get() const { return ptr_; }
  explicit operator bool() const { return ptr_ != nullptr; }
  // Gives up ownership, for returning a new reference to the interpreter.
  PyObject* release() { return std::exchange(ptr_, nullptr); }

 private:
  explicit Ref(PyObject* p) : ptr_(p) {}
  PyObject* ptr_ = nullptr;
};

}  // namespace vurek::py
