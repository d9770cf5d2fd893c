// Blocks of plain numbers filled at once after they are made, such as a copy of an array's
// memory: a Buffer makes its elements without zeroing them first. Page sizes are left to the
// system.
#pragma once
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace vurek {

template <class T>
struct UnsetAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = UnsetAllocator<U>;
  };
  UnsetAllocator() = default;
  template <class U>
  UnsetAllocator(const UnsetAllocator<U>&) noexcept {}

  // A value-initialised element (what resize and the size constructor make) is left unset.
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... A>
  void construct(U* p, A&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<A>(args)...);
  }
};

template <class T>
using Buffer = std::vector<T, UnsetAllocator<T>>;

}  // namespace vurek
