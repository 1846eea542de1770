/*
 * Out-of-line helpers for the work area: access to the raw header block, lookup of column point
 * tables, allocation, and the text output of the stages. Header access is checked against the
 * block's size and throws outside it, while a record that cannot be measured is refused through a
 * reason line and a flag.
 */
#include "analysis/WorkArea.h"

#include <algorithm>
#include <stdexcept>

namespace talvesk::analysis {

namespace detail {
void tableIndexError(int index, int lo, int hi) {
  throw std::out_of_range("table index " + std::to_string(index) + " outside " + std::to_string(lo) + ".." +
                          std::to_string(hi));
}
}  // namespace detail

// Low byte first, whatever the host's byte order: bytes 0x15, 0x00 give 21, and 0xFF, 0xFF give
// -1.
std::int16_t headerWord(const RecordHeaderBlock& h, int offset) {
  const auto lo = h.at(static_cast<std::size_t>(offset));
  const auto hi = h.at(static_cast<std::size_t>(offset) + 1);
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(lo | (hi << 8)));
}

void setHeaderWord(RecordHeaderBlock& h, int offset, std::int16_t value) {
  const auto v = static_cast<std::uint16_t>(value);
  h.at(static_cast<std::size_t>(offset)) = static_cast<std::uint8_t>(v & 0xFF);
  h.at(static_cast<std::size_t>(offset) + 1) = static_cast<std::uint8_t>(v >> 8);
}

std::string headerString(const RecordHeaderBlock& h, int offset, int capacity) {
  if (offset < 0 || offset + capacity + 1 > static_cast<int>(h.size()))
    throw std::out_of_range("header field outside the header block");
  int len = h.at(static_cast<std::size_t>(offset));
  // The length byte comes from the record, so a 200 in a 90-byte field is cut to 90 and the read
  // stays inside the field.
  if (len > capacity) len = capacity;
  const auto* first = h.data() + offset + 1;
  return std::string(reinterpret_cast<const char*>(first), static_cast<std::size_t>(len));
}

void setHeaderString(RecordHeaderBlock& h, int offset, int capacity, std::string_view bytes) {
  const auto len = std::min<std::size_t>(bytes.size(), static_cast<std::size_t>(capacity));
  if (offset < 0 || offset + capacity + 1 > static_cast<int>(h.size()))
    throw std::out_of_range("header field outside the header block");
  h[static_cast<std::size_t>(offset)] = static_cast<std::uint8_t>(len);
  // Clears the whole field so that no tail of a longer old text remains; bytes must therefore not
  // point into this same field.
  std::fill_n(h.begin() + offset + 1, capacity, std::uint8_t{0});
  std::copy_n(bytes.begin(), len, h.begin() + offset + 1);
}

ColumnCycleTable* ColumnPointTables::of(int point) {
  switch (point) {
    case 1: return &Point1;
    case 5: return &Point5;
    case 6: return &Point6;
    case 13: return &Point13;
    case 15: return &Point15;
    case 18: return &Point18;
    case 20: return &Point20;
    default: return nullptr;
  }
}

const ColumnCycleTable* ColumnPointTables::of(int point) const {
  // The cast is sound because the other overload only takes a member's address and writes nothing.
  return const_cast<ColumnPointTables*>(this)->of(point);
}

std::unique_ptr<WorkArea> makeWorkArea() { return std::make_unique<WorkArea>(); }

void DebugLog(const WorkArea& wa, std::string_view text) {
  // Calling an empty std::function would throw, hence the test.
  if (wa.DebugSink) wa.DebugSink(text);
}

void WriteZaklLine(WorkArea& wa, std::string_view utf8) { wa.ZaklFile.writeLine(utf8); }
void ZaklWriteOne(WorkArea& wa) { wa.ZaklFile.writeLine("1"); }
void ZaklWriteZero(WorkArea& wa) { wa.ZaklFile.writeLine("0"); }

// Returns normally, so the calling stage has to stop by itself.
void RefuseAnalysis(WorkArea& wa, std::string_view reasonUtf8) {
  WriteZaklLine(wa, reasonUtf8);
  wa.AnalysisFailed = 1;
}

}  // namespace talvesk::analysis
