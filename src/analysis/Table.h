#pragma once
// Fixed-size tables with the index ranges the measurement is written in:
// Table<T, 1, 12> is indexed 1..12, Table2<T, 1, 12, 0, 240> by [1..12, 0..240].
// The storage is contiguous and row-major (the last index varies fastest).
// With TALVESK_BOUNDS_CHECK defined (Debug and sanitizer builds) every index is
// checked and a bad one throws std::out_of_range naming the index and its range;
// otherwise access is a plain array access.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace talvesk::analysis {

namespace detail {
[[noreturn]] void tableIndexError(int index, int lo, int hi);

inline void checkIndex(int index, int lo, int hi) {
#ifdef TALVESK_BOUNDS_CHECK
  if (index < lo || index > hi) tableIndexError(index, lo, hi);
#else
  (void)index;
  (void)lo;
  (void)hi;
#endif
}

// Sets `bytes` bytes from p to zero with plain 16-byte stores. A short clear
// repeated row by row otherwise becomes a string store per row, whose start-up
// costs more than the row's few stores, and a long one a library call that
// stores byte by byte on some machines' counters; this runs the same for both.
inline void zeroBytes(void* p, std::size_t bytes) {
#if defined(__SSE2__)
  auto* at = static_cast<unsigned char*>(p);
  const __m128i zero = _mm_setzero_si128();
  std::size_t i = 0;
  for (; i + 64 <= bytes; i += 64) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at + i), zero);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at + i + 16), zero);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at + i + 32), zero);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at + i + 48), zero);
  }
  for (; i + 16 <= bytes; i += 16) _mm_storeu_si128(reinterpret_cast<__m128i*>(at + i), zero);
  // The last few bytes: one store of 16 ending at the end when the clear is
  // that long (it overlaps bytes already zero), else byte by byte.
  if (i < bytes) {
    if (bytes >= 16) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(at + bytes - 16), zero);
    } else {
      for (; i < bytes; ++i) at[i] = 0;
    }
  }
#else
  std::memset(p, 0, bytes);
#endif
}
}  // namespace detail

template <class T, int Lo, int Hi>
class Table {
  static_assert(Hi >= Lo);

 public:
  static constexpr int lo = Lo;
  static constexpr int hi = Hi;
  static constexpr std::size_t count = static_cast<std::size_t>(Hi - Lo + 1);

  T& operator[](int i) {
    detail::checkIndex(i, Lo, Hi);
    return m_data[static_cast<std::size_t>(i - Lo)];
  }
  const T& operator[](int i) const {
    detail::checkIndex(i, Lo, Hi);
    return m_data[static_cast<std::size_t>(i - Lo)];
  }

  void fill(const T& v) { m_data.fill(v); }
  // fill(T{}) in plain stores (see zeroBytes).
  void clear() {
    static_assert(std::is_arithmetic_v<T>);
    detail::zeroBytes(m_data.data(), sizeof m_data);
  }
  // Pointer to entry i (bounds-checked), for block copies within the table.
  T* at(int i) { return &(*this)[i]; }
  const T* at(int i) const { return &(*this)[i]; }
  T* data() { return m_data.data(); }
  const T* data() const { return m_data.data(); }
  auto begin() { return m_data.begin(); }
  auto end() { return m_data.end(); }
  auto begin() const { return m_data.begin(); }
  auto end() const { return m_data.end(); }
  bool operator==(const Table&) const = default;

 private:
  std::array<T, count> m_data{};
};

template <class T, int Lo1, int Hi1, int Lo2, int Hi2>
class Table2 {
  static_assert(Hi1 >= Lo1 && Hi2 >= Lo2);

 public:
  static constexpr int lo1 = Lo1, hi1 = Hi1, lo2 = Lo2, hi2 = Hi2;
  static constexpr std::size_t rowLength = static_cast<std::size_t>(Hi2 - Lo2 + 1);
  static constexpr std::size_t count = static_cast<std::size_t>(Hi1 - Lo1 + 1) * rowLength;

  T& operator()(int i, int j) {
    detail::checkIndex(i, Lo1, Hi1);
    detail::checkIndex(j, Lo2, Hi2);
    return m_data[static_cast<std::size_t>(i - Lo1) * rowLength + static_cast<std::size_t>(j - Lo2)];
  }
  const T& operator()(int i, int j) const {
    detail::checkIndex(i, Lo1, Hi1);
    detail::checkIndex(j, Lo2, Hi2);
    return m_data[static_cast<std::size_t>(i - Lo1) * rowLength + static_cast<std::size_t>(j - Lo2)];
  }

  // Pointer to entry [i, j]: the rest of row i follows it contiguously.
  T* at(int i, int j) { return &(*this)(i, j); }
  const T* at(int i, int j) const { return &(*this)(i, j); }
  // Fills entries [i, first..last] of one row.
  void fillRow(int i, int first, int last, const T& v) {
    if (last < first) return;
    detail::checkIndex(last, Lo2, Hi2);
    std::fill_n(at(i, first), last - first + 1, v);
  }
  void fill(const T& v) { m_data.fill(v); }
  // fill(T{}) in plain stores (see zeroBytes).
  void clear() {
    static_assert(std::is_arithmetic_v<T>);
    detail::zeroBytes(m_data.data(), sizeof m_data);
  }
  // Sets entries [i, first..last] of one row to T{} (0 for the numbers the
  // tables hold, whose zero is all zero bits) in plain stores.
  void clearRow(int i, int first, int last) {
    static_assert(std::is_arithmetic_v<T>);
    if (last < first) return;
    detail::checkIndex(last, Lo2, Hi2);
    detail::zeroBytes(at(i, first), static_cast<std::size_t>(last - first + 1) * sizeof(T));
  }
  T* data() { return m_data.data(); }
  const T* data() const { return m_data.data(); }
  bool operator==(const Table2&) const = default;

 private:
  std::array<T, count> m_data{};
};

template <class T, int Lo1, int Hi1, int Lo2, int Hi2, int Lo3, int Hi3>
class Table3 {
  static_assert(Hi1 >= Lo1 && Hi2 >= Lo2 && Hi3 >= Lo3);

 public:
  static constexpr int lo1 = Lo1, hi1 = Hi1, lo2 = Lo2, hi2 = Hi2, lo3 = Lo3, hi3 = Hi3;
  static constexpr std::size_t len3 = static_cast<std::size_t>(Hi3 - Lo3 + 1);
  static constexpr std::size_t len2 = static_cast<std::size_t>(Hi2 - Lo2 + 1);
  static constexpr std::size_t count = static_cast<std::size_t>(Hi1 - Lo1 + 1) * len2 * len3;

  T& operator()(int i, int j, int k) { return m_data[offset(i, j, k)]; }
  const T& operator()(int i, int j, int k) const { return m_data[offset(i, j, k)]; }
  T* at(int i, int j, int k) { return &m_data[offset(i, j, k)]; }
  const T* at(int i, int j, int k) const { return &m_data[offset(i, j, k)]; }
  void fill(const T& v) { m_data.fill(v); }
  // fill(T{}) in plain stores (see zeroBytes).
  void clear() {
    static_assert(std::is_arithmetic_v<T>);
    detail::zeroBytes(m_data.data(), sizeof m_data);
  }
  // Sets every entry [i, first..last, *] to T{} (0 for the numbers the
  // tables hold, whose zero is all zero bits): one stretch of storage.
  void clearRows(int i, int first, int last) {
    static_assert(std::is_arithmetic_v<T>);
    if (last < first) return;
    detail::checkIndex(last, Lo2, Hi2);
    detail::zeroBytes(at(i, first, Lo3), static_cast<std::size_t>(last - first + 1) * len3 * sizeof(T));
  }
  T* data() { return m_data.data(); }
  const T* data() const { return m_data.data(); }
  bool operator==(const Table3&) const = default;

 private:
  static std::size_t offset(int i, int j, int k) {
    detail::checkIndex(i, Lo1, Hi1);
    detail::checkIndex(j, Lo2, Hi2);
    detail::checkIndex(k, Lo3, Hi3);
    return (static_cast<std::size_t>(i - Lo1) * len2 + static_cast<std::size_t>(j - Lo2)) * len3 +
           static_cast<std::size_t>(k - Lo3);
  }
  std::array<T, count> m_data{};
};

}  // namespace talvesk::analysis
