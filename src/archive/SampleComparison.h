#pragma once
// The sample comparison of two stored studies: both are loaded as a study is
// opened, into records of their own (the program's current record and work
// folders stay as they are), and every sample of leads 1 to 12 where the
// second differs from the first is written to text.txt in the data folder,
// Windows-1251 with CR LF line ends.

#include <QString>

#include <filesystem>
#include <string>

#include "core/PacientInfo.h"

namespace talvesk::db {
class Connection;
}

namespace talvesk::archive {

// The text of the comparison: "Отличия <a>   <b>", then per lead its name
// line and one line per differing sample (index from 1, A's value, B's value).
std::string sampleComparisonText(int studyA, int studyB, const LeadSamples& a, const LeadSamples& b);

// Loads both studies and writes `dataPath`/text.txt. False with the reason
// when a study cannot be loaded or the file cannot be written.
bool CompareStudySamples(db::Connection& work, int studyA, int studyB, const std::filesystem::path& dataPath,
                         QString* error);

}  // namespace talvesk::archive
