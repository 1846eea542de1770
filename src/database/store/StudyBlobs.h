#pragma once
// The fixed-size byte records kept in blob columns of table study, and the
// 11-byte code set of a conclusion. Their contents belong to the analysis,
// the conclusion engine and the work place; storing only moves them whole.

#include <array>
#include <cstddef>
#include <cstdint>

namespace talvesk::store {

inline constexpr std::size_t kTprBytes = 2824;     // analysis parameters from TC to TP
inline constexpr std::size_t kX6Bytes = 960;       // 240 four-byte values, one per cycle slot
inline constexpr std::size_t kRRBytes = 964;       // 241 four-byte values
inline constexpr std::size_t kStatBytes = 882;     // a record of the work place
inline constexpr std::size_t kDin2Bytes = 1155;    // dynamics record of the comparison
inline constexpr std::size_t kRezdinBytes = 117;   // results of the dynamics comparison (rezdin, rezdin_op)
inline constexpr std::size_t kZaklBytes = 10;      // conclusion codes z1..z10
inline constexpr std::size_t kCodeBlobBytes = 10;  // five 16-bit codes (kd, medik)

// Byte 0 a grade or tactic, bytes 1..10 the codes (0 = empty); the layout of
// the record's ConclusionResult.
using CodeSet = std::array<std::uint8_t, 11>;

}  // namespace talvesk::store
