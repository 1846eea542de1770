#pragma once
// What the copy tests share.

#include <QByteArray>

namespace talvesk::test {

// A main ECG blob of `size` bytes whose bytes follow from `seed`.
inline QByteArray ecgBytes(int size, int seed) {
  QByteArray b(size, '\0');
  for (int i = 0; i < size; ++i) b[i] = static_cast<char>((i * 7 + seed * 13) & 0xFF);
  return b;
}

}  // namespace talvesk::test
