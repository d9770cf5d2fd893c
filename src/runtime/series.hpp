// The history of one per-step value: one element per step of its owner, oldest first, kept in
// one contiguous block and never trimmed. `s[k]` is the value k steps back, na past the start.
#pragma once
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <type_traits>
#include <utility>

namespace vurek {

// A boolean with a third state for na, stored in one byte.
enum class Flag : uint8_t { no = 0, yes = 1, na = 2 };

inline constexpr Flag to_flag(bool b) { return b ? Flag::yes : Flag::no; }

// The na of each element kind, how it is recognised and how an element is stored. Floats and
// flags are stored as they are; an optional integer is stored in eight bytes, with the one
// value that no history holds (-2^63: bar indices, millisecond times, counts and offsets all
// stay far from it) standing for na.
template <class T>
struct SeriesKind;

template <>
struct SeriesKind<double> {
  using Stored = double;
  static constexpr double na() { return std::numeric_limits<double>::quiet_NaN(); }
  static double store(double v) { return v; }
  static double load(double v) { return v; }
};

template <>
struct SeriesKind<Flag> {
  using Stored = Flag;
  static constexpr Flag na() { return Flag::na; }
  static Flag store(Flag v) { return v; }
  static Flag load(Flag v) { return v; }
};

template <>
struct SeriesKind<std::optional<int64_t>> {
  using Stored = int64_t;
  static constexpr int64_t kNaBits = std::numeric_limits<int64_t>::min();
  static constexpr std::optional<int64_t> na() { return std::nullopt; }
  static int64_t store(const std::optional<int64_t>& v) {
    if (!v) return kNaBits;
    if (*v == kNaBits) unrepresentable();
    return *v;
  }
  static std::optional<int64_t> load(int64_t v) {
    if (v == kNaBits) return std::nullopt;
    return v;
  }
  [[noreturn]] static void unrepresentable();
};

// A read-only view of a history's elements, oldest first: for floats and flags the contiguous
// block itself, for optional integers a reader of the compact elements.
template <class T>
class CompactView {
 public:
  using Stored = typename SeriesKind<T>::Stored;
  CompactView() = default;
  explicit CompactView(std::span<const Stored> raw) : raw_(raw) {}
  size_t size() const { return raw_.size(); }
  bool empty() const { return raw_.empty(); }
  T operator[](size_t i) const { return SeriesKind<T>::load(raw_[i]); }

 private:
  std::span<const Stored> raw_;
};
template <class T>
using SeriesView = std::conditional_t<std::is_same_v<typename SeriesKind<T>::Stored, T>,
                                      std::span<const T>, CompactView<T>>;

// Storage of histories. Small blocks come from the heap; from 64 KiB on, a block is mapped
// apart and grown in place by remapping, so a history of a million steps is never copied on
// growth, and its pages go back to the system when it is dropped. Mapped blocks start at
// staggered offsets within their page, so histories written side by side at the same index do
// not compete for the same cache sets. `bytes` and `new_bytes` are capacities; `used` bytes are
// kept across the growth.
void* grow_history(void* data, size_t used, size_t bytes, size_t new_bytes);
void free_history(void* data, size_t bytes) noexcept;

template <class T>
class Series {
 public:
  using Kind = SeriesKind<T>;
  using Stored = typename Kind::Stored;
  static_assert(std::is_trivially_copyable_v<Stored>);

  Series() = default;
  Series(Series&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)),
        size_(std::exchange(other.size_, 0)),
        capacity_(std::exchange(other.capacity_, 0)) {}
  Series& operator=(Series&& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
    return *this;
  }
  // A history belongs to one holder and is never copied.
  Series(const Series&) = delete;
  Series& operator=(const Series&) = delete;
  ~Series() { free_history(data_, capacity_ * sizeof(Stored)); }

  // Opens the element of a new step: a copy of the newest one; an empty history stays empty.
  void advance() {
    if (size_ > 0) push_stored(data_[size_ - 1]);
  }
  // Gives the current step's element its value; on an empty history it appends.
  void set(T value) {
    if (size_ == 0) {
      push(value);
    } else {
      data_[size_ - 1] = Kind::store(value);
    }
  }
  // advance() then set(value): the value becomes the newest element.
  void push(T value) { push_stored(Kind::store(value)); }

  // The value k steps back; na when k is not below the length (the comparison is unsigned, so
  // an offset made from a negative signed length is na too).
  T operator[](uint64_t k) const {
    return k < uint64_t(size_) ? Kind::load(data_[size_ - 1 - size_t(k)]) : Kind::na();
  }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // All elements, oldest first; element size() - 1 - k is the value k steps back.
  SeriesView<T> view() const { return SeriesView<T>(std::span<const Stored>(data_, size_)); }
  // Handed to a kernel as it is.
  operator SeriesView<T>() const { return view(); }

  // Room for `extra` more elements, so a walk of known length grows the block once.
  void reserve_more(size_t extra) {
    if (size_ + extra > capacity_) reallocate(size_ + extra);
  }

 private:
  void push_stored(Stored value) {
    if (size_ == capacity_) grow(size_ + 1);
    data_[size_++] = value;
  }
  void grow(size_t needed) {
    size_t doubled = capacity_ < 8 ? 16 : capacity_ * 2;
    reallocate(doubled > needed ? doubled : needed);
  }
  void reallocate(size_t capacity) {
    data_ = static_cast<Stored*>(grow_history(
        data_, size_ * sizeof(Stored), capacity_ * sizeof(Stored), capacity * sizeof(Stored)));
    capacity_ = capacity;
  }

  Stored* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

// The value k steps back in a view handed to a kernel, by the same rule as Series[k].
template <class T>
T at_offset(std::span<const T> view, uint64_t k) {
  return k < uint64_t(view.size()) ? view[view.size() - 1 - size_t(k)] : SeriesKind<T>::na();
}
template <class T>
T at_offset(const CompactView<T>& view, uint64_t k) {
  return k < uint64_t(view.size()) ? view[view.size() - 1 - size_t(k)] : SeriesKind<T>::na();
}

// Pine's nz(): 0 for na, else the value.
inline double nz(double v) { return std::isnan(v) ? 0.0 : v; }

inline constexpr double kNa = std::numeric_limits<double>::quiet_NaN();

// The larger and the smaller of two values, na when either is; the first on a tie.
inline double max_or_na(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return kNa;
  return a >= b ? a : b;
}
inline double min_or_na(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return kNa;
  return a <= b ? a : b;
}

// A float truncated toward zero to a signed 64-bit integer, saturating: NaN gives 0 and values
// beyond the range the nearest limit (a plain conversion there would be undefined).
inline int64_t saturating_int64(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
  if (v < -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return int64_t(v);
}

}  // namespace vurek
