// Blocks of plain numbers filled at once after they are made, such as a copy of an array's
// memory: a Buffer makes its elements without zeroing them first. Large blocks (a Buffer's, the
// bars of a new store) ask for huge pages where the system has them, so that their first touch
// faults once per 2 MiB instead of once per 4 KiB.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace vurek {

// Advice only: the block works the same without it.
inline void advise_huge_pages([[maybe_unused]] const void* block,
                              [[maybe_unused]] size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr uintptr_t kHuge = uintptr_t(2) << 20;
  if (bytes < 2 * kHuge) return;
  const uintptr_t start = (uintptr_t(block) + kHuge - 1) & ~(kHuge - 1);
  const uintptr_t end = (uintptr_t(block) + bytes) & ~(kHuge - 1);
  if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
#endif
}

template <class T>
struct UnsetAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = UnsetAllocator<U>;
  };
  UnsetAllocator() = default;
  template <class U>
  UnsetAllocator(const UnsetAllocator<U>&) noexcept {}

  T* allocate(size_t n) {
    T* block = std::allocator<T>::allocate(n);
    advise_huge_pages(block, n * sizeof(T));
    return block;
  }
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
