#include "runtime/series.hpp"

#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace vurek {

namespace {

#if defined(__linux__) && defined(MADV_HUGEPAGE) && defined(MREMAP_MAYMOVE)
constexpr size_t kMappedFrom = size_t(2) << 20;  // blocks this large and larger are mapped
constexpr size_t kPage = 4096;

size_t mapped_size(size_t bytes) { return (bytes + kPage - 1) & ~(kPage - 1); }

void* offer_huge_pages(void* block, size_t bytes) {
  madvise(block, mapped_size(bytes), MADV_HUGEPAGE);  // a hint: it works all the same without
  return block;
}
#define VUREK_MAPPED_HISTORIES 1
#endif

}  // namespace

void* grow_history(void* data, size_t used, size_t bytes, size_t new_bytes) {
#if defined(VUREK_MAPPED_HISTORIES)
  if (new_bytes >= kMappedFrom) {
    if (bytes >= kMappedFrom) {
      void* moved = mremap(data, mapped_size(bytes), mapped_size(new_bytes), MREMAP_MAYMOVE);
      if (moved == MAP_FAILED) throw std::bad_alloc();
      return offer_huge_pages(moved, new_bytes);
    }
    void* block = mmap(nullptr, mapped_size(new_bytes), PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) throw std::bad_alloc();
    offer_huge_pages(block, new_bytes);
    if (used > 0) std::memcpy(block, data, used);
    std::free(data);
    return block;
  }
#else
  (void)bytes;
#endif
  (void)used;
  void* block = std::realloc(data, new_bytes);
  if (!block) throw std::bad_alloc();
  return block;
}

void free_history(void* data, size_t bytes) noexcept {
#if defined(VUREK_MAPPED_HISTORIES)
  if (bytes >= kMappedFrom) {
    munmap(data, mapped_size(bytes));
    return;
  }
#else
  (void)bytes;
#endif
  std::free(data);
}

// The three element kinds, compiled once here.
template class Series<double>;
template class Series<Flag>;
template class Series<std::optional<int64_t>>;

}  // namespace vurek
