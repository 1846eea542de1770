#pragma once
// The earlier studies of a patient that never reached the centre travel with
// the next study sent for consultation: the latest 15 of them before the
// given study (by input time; refused ones, commented "отказ", stay behind)
// are packed into Temp/pack/pack.zip, each with its measurement document,
// signal file and probes. Only the studies actually packed are listed, so
// the centre's reply marks no study that it did not receive.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace talvesk::db {
class Connection;
}

namespace talvesk::workplace {

inline constexpr int kMaxEarlierStudies = 15;

struct EarlierStudiesPack {
  std::optional<std::filesystem::path> zip;  // none when nothing was packed
  std::vector<int> packedIds;                // in packing order
  std::vector<int> skippedIds;               // chosen, but no signal the package can carry
};

// Throws std::runtime_error for a database failure; a study whose signal
// cannot be read or carried is skipped and stays unsent.
// The probes file of a study (none when it has no probe); every probe's
// length, or only that of the long leads. Throws package::PackageError for a
// probe that cannot be read.
std::optional<std::string> StudyProbesXml(db::Connection& c, int studyId, bool lengthOfLongLeadsOnly = false);

EarlierStudiesPack PackUnsentStudies(db::Connection& c, const std::filesystem::path& programDir, int studyId,
                                     long long serverPatientId);

// Probes.xml of the study in work, when it has probe rows or long-lead rows
// at one of `longLeadRates`: the probes first (their type, `testNeb`, the
// twelve lead codes and their signal), then every long-lead row of the study
// whatever its rate (type 22, its layout, shown lead, rate, lead codes,
// length and signal). Nothing otherwise. Throws std::runtime_error for a
// database failure and package::PackageError for a row that cannot be read.
std::optional<std::string> CurrentStudyProbesXml(db::Connection& c, int studyId, int testNeb,
                                                 const std::vector<int>& longLeadRates);

}  // namespace talvesk::workplace
