#include "runtime/series.hpp"

#include "base/failure.hpp"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace vurek {

namespace {

#if defined(__linux__) && defined(MREMAP_MAYMOVE)
constexpr size_t kMappedFrom = size_t(64) << 10;  // blocks this large and larger are mapped
constexpr size_t kPage = 4096;
constexpr size_t kLine = 64;

size_t round_up(size_t n, size_t unit) { return (n + unit - 1) / unit * unit; }

// A mapped block: its first page starts with this header, and the history's elements start at
// the page plus the block's colour.
struct Mapping {
  size_t length;  // bytes mapped
};
size_t mapping_length(size_t colour, size_t bytes) { return round_up(colour + bytes, kPage); }
char* page_of(void* data) {
  return reinterpret_cast<char*>(reinterpret_cast<uintptr_t>(data) & ~uintptr_t(kPage - 1));
}

// The colour of a new block: a multiple of the cache line, never 0 (the header lies there).
// Histories of one owner grow side by side and are written at the same index on every step; at
// one common offset within the page their lines would all fall into the same cache sets and
// evict each other, so each new block takes the next colour.
size_t next_colour() {
  static std::atomic<size_t> blocks{0};
  return (blocks.fetch_add(1, std::memory_order_relaxed) % (kPage / kLine - 1) + 1) * kLine;
}

char* new_mapping(size_t length) {
  void* page = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (page == MAP_FAILED) throw std::bad_alloc();
  static_cast<Mapping*>(page)->length = length;
  return static_cast<char*>(page);
}
#define VUREK_MAPPED_HISTORIES 1
#endif

}  // namespace

void* grow_history(void* data, size_t used, size_t bytes, size_t new_bytes) {
#if defined(VUREK_MAPPED_HISTORIES)
  if (new_bytes >= kMappedFrom) {
    if (bytes >= kMappedFrom) {
      char* page = page_of(data);
      size_t colour = size_t(static_cast<char*>(data) - page);
      Mapping* m = reinterpret_cast<Mapping*>(page);
      if (colour + new_bytes <= m->length) return data;  // the block has room already
      // The pages move, the colour with them; nothing is copied.
      size_t length = mapping_length(colour, new_bytes);
      void* moved = mremap(page, m->length, length, MREMAP_MAYMOVE);
      if (moved == MAP_FAILED) throw std::bad_alloc();
      static_cast<Mapping*>(moved)->length = length;
      return static_cast<char*>(moved) + colour;
    }
    size_t colour = next_colour();
    char* block = new_mapping(mapping_length(colour, new_bytes)) + colour;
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
    char* page = page_of(data);
    size_t length = reinterpret_cast<Mapping*>(page)->length;
    munmap(page, length);
    return;
  }
#else
  (void)bytes;
#endif
  std::free(data);
}

void SeriesKind<std::optional<int64_t>>::unrepresentable() {
  fail("an optional integer history cannot hold -9223372036854775808");
}

// The three element kinds, compiled once here.
template class Series<double>;
template class Series<Flag>;
template class Series<std::optional<int64_t>>;

}  // namespace vurek
