// "Many readers or one writer" flags: any number of shared holders or one exclusive holder. A
// use that conflicts with the holders is refused, never waited for. Every entry point runs under
// the interpreter lock. The bar store's lock and the Ctx record's flag are never held while
// Python code runs, so for them a taken flag means a re-entrant use on the same thread. An
// instance's borrow is taken before its call's arguments are converted, which may run Python
// code, and the interpreter may switch threads then: on a class that any thread may use, a call
// from another thread meanwhile is refused too ("Already borrowed").
#pragma once
#include <atomic>
#include <cstdint>

namespace vurek {

enum class Use { shared, exclusive };

namespace detail {

// The state word of a flag: > 0 shared holders, -1 one exclusive holder, 0 free. An atomic word
// is read and written relaxed: the interpreter lock already orders the threads, and the flag is
// never contended, so it needs no read-modify-write instructions.
inline int32_t load_word(const int32_t& w) { return w; }
inline int32_t load_word(const std::atomic<int32_t>& w) {
  return w.load(std::memory_order_relaxed);
}
inline void store_word(int32_t& w, int32_t v) { w = v; }
inline void store_word(std::atomic<int32_t>& w, int32_t v) {
  w.store(v, std::memory_order_relaxed);
}

}  // namespace detail

// `Word` is int32_t for the plain flags (an instance's borrow state, the Ctx record's use) and
// std::atomic<int32_t> for the bar store's lock, whose handles live on any thread. `Refuse(use)`
// reports a refused use and does not return.
template <class Word, void (*Refuse)(Use)>
class UseFlag {
 public:
  void acquire(Use use) {
    int32_t held = detail::load_word(state_);
    if (use == Use::exclusive ? held != 0 : held < 0) Refuse(use);
    detail::store_word(state_, use == Use::exclusive ? -1 : held + 1);
  }
  void release(Use use) {
    detail::store_word(state_, use == Use::exclusive ? 0 : detail::load_word(state_) - 1);
  }

 private:
  Word state_{0};
};

// Holds a flag for the length of a scope.
template <class Flag>
class UseScope {
 public:
  UseScope(Flag& flag, Use use) : flag_(flag), use_(use) { flag_.acquire(use_); }
  UseScope(const UseScope&) = delete;
  UseScope& operator=(const UseScope&) = delete;
  ~UseScope() { flag_.release(use_); }

 private:
  Flag& flag_;
  Use use_;
};

}  // namespace vurek
