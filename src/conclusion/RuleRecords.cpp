/*
 * Converts floats and length-prefixed texts between record bytes and program values, so that one
 * layout function can both load and store a record.
 */
#include "conclusion/RuleRecords.h"

#include <bit>
#include <cstring>

#include "core/CodePage.h"

namespace talvesk::conclusion {

void RecordReader::f32(int at, float& v) const {
  const std::uint32_t u = static_cast<std::uint32_t>(m_b[at]) | (static_cast<std::uint32_t>(m_b[at + 1]) << 8) |
                          (static_cast<std::uint32_t>(m_b[at + 2]) << 16) | (static_cast<std::uint32_t>(m_b[at + 3]) << 24);
  v = std::bit_cast<float>(u);
}

void RecordReader::str(int at, int capacity, std::string& v) const {
  int len = m_b[at];
  // A length byte above the capacity would carry the read into the next field: 60 in a string[40]
  // reads 40 bytes.
  if (len > capacity) len = capacity;
  v = cp::cp1251ToUtf8(std::string_view(reinterpret_cast<const char*>(m_b + at + 1), static_cast<std::size_t>(len)));
}

// v is only read here; it is a non-const reference because the layout templates call reader and
// writer alike.
void RecordWriter::f32(int at, float& v) const {
  const auto u = std::bit_cast<std::uint32_t>(v);
  for (int i = 0; i < 4; ++i) m_b[at + i] = static_cast<std::uint8_t>((u >> (8 * i)) & 0xFF);
}

void RecordWriter::str(int at, int capacity, std::string& v) const {
  std::string bytes = cp::utf8ToCp1251(v);
  if (bytes.size() > static_cast<std::size_t>(capacity)) bytes.resize(static_cast<std::size_t>(capacity));
  m_b[at] = static_cast<std::uint8_t>(bytes.size());
  std::memcpy(m_b + at + 1, bytes.data(), bytes.size());
}

}  // namespace talvesk::conclusion
