#pragma once
// What the archive keeps for the whole program between its operations: the
// archive's current study number, the probe kinds of the current study, the
// long-lead rows last written to the work folders, where the current record
// came from, and the program-wide records copied into the long-lead files.

#include <array>
#include <cstdint>

namespace talvesk::archive {

inline constexpr std::size_t kHolRecordSize = 1610;

struct KatalogState {
  // True once the archive's connections exist; loading needs them.
  bool KatalogReady = false;
  // The study the archive window shows as current.
  int StudyNum = 0;
  // One bit per ECG type of the current study's probe rows (types 0..31).
  std::uint32_t ProbeKinds = 0;
  // ecg.id of the long-lead rows last written to Longleads/3 and Longleads/12.
  int LongLead3EcgID = 0;
  int LongLead12EcgID = 0;
  // The current record came from a cardiograph download (its packed buffer is
  // the source of the saved ECG), not from the cardiomodule.
  bool CardiographRecord = false;
  // The program-wide long-recording header: the bytes of hol.dta that neither
  // loading nor saving sets.
  std::array<std::uint8_t, kHolRecordSize> HolRecord{};
  // Kind field of the program-wide uid record (0 unless a long-recording reader set it).
  std::int16_t UidKind = 0;
};

}  // namespace talvesk::archive
