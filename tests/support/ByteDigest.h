#pragma once
// A 64-bit FNV-1a digest of bytes, for tests that pin what a measurement left
// in its tables and files: equal digests mean the bytes did not change.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace talvesk::test {

class ByteDigest {
 public:
  void add(const void* p, std::size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    for (std::size_t i = 0; i < n; ++i) {
      m_h ^= b[i];
      m_h *= 1099511628211ull;
    }
  }
  void add(std::string_view s) { add(s.data(), s.size()); }
  // A whole fixed-size table of the work area.
  template <class T>
  void table(const T& t) {
    add(t.data(), sizeof(*t.data()) * T::count);
  }
  std::string hex() const {
    char s[17];
    std::snprintf(s, sizeof s, "%016llx", static_cast<unsigned long long>(m_h));
    return s;
  }

 private:
  std::uint64_t m_h = 14695981039346656037ull;
};

}  // namespace talvesk::test
