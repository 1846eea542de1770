#pragma once
// TCatalogArr: the archive's companion of the study list. It holds no study
// entries (the list is always a database query); it keeps the answer codes
// last chosen in the findings menu, and its count of entries stays 0.

#include <bitset>
#include <cstdint>

namespace talvesk::archive {

class TCatalogArr {
 public:
  using CodeSet = std::bitset<256>;

  void SetCodeSet(const CodeSet& codes) { m_codes = codes; }
  const CodeSet& Codes() const { return m_codes; }
  bool Contains(int code) const { return code >= 0 && code < 256 && m_codes.test(static_cast<std::size_t>(code)); }
  // Entries passing the catalogue's filter: none, since it holds none.
  std::int32_t Count() const { return 0; }
  // Makes `studyId` the current study unless one is current already.
  static void LoadOnePacientRec(int studyId, int& currentStudyId) {
    if (currentStudyId == 0) currentStudyId = studyId;
  }

 private:
  CodeSet m_codes;
};

}  // namespace talvesk::archive
