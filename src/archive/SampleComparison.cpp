/*
 * Loads two stored studies into separate records and writes their differing samples to a text
 * file. The loading works in a temporary folder that is removed on every return path. The output
 * file is opened only after both loads succeed, so a failed load leaves an earlier text.txt
 * untouched.
 */
#include "archive/SampleComparison.h"

#include <unistd.h>

#include <fstream>

#include "archive/StudyLoader.h"
#include "core/CodePage.h"
#include "core/LeadCodeNames.h"
#include "core/W12ECGObj.h"

namespace talvesk::archive {

namespace fs = std::filesystem;

// The fixed words are converted because the result is a Windows-1251 byte string. A lead without
// differences still gets its name line.
std::string sampleComparisonText(int studyA, int studyB, const LeadSamples& a, const LeadSamples& b) {
  std::string out = cp::utf8ToCp1251("Отличия ") + std::to_string(studyA) + "   " + std::to_string(studyB) + "\r\n";
  const std::string lead = cp::utf8ToCp1251("Отведение ");
  for (int l = 1; l <= kRecordLeads; ++l) {
    out += lead + std::string(LeadCodeName(l)) + "\r\n";
    for (int i = 0; i < kLeadBufferSamples; ++i) {
      if (a.at(l, i) == b.at(l, i)) continue;
      // Samples are counted from 0 in the buffer and from 1 in the text: index 499 is written as
      // 500.
      out += std::to_string(i + 1) + "     " + std::to_string(a.at(l, i)) + "     " + std::to_string(b.at(l, i)) +
             "\r\n";
    }
  }
  return out;
}

bool CompareStudySamples(db::Connection& work, int studyA, int studyB, const fs::path& dataPath, QString* error) {
  // The loads rebuild their long-lead work folders; a scratch folder keeps
  // the data folder's as the open study left them.
  std::error_code ec;
  const fs::path scratch = fs::temp_directory_path(ec) / ("talvesk-compare-" + std::to_string(::getpid()));
  fs::create_directories(scratch, ec);
  // Declared before the loader and the records, so it is destroyed after them and the folder goes
  // last.
  struct Gone {
    fs::path p;
    ~Gone() {
      std::error_code e;
      fs::remove_all(p, e);
    }
  } gone{scratch};
  KatalogState state;
  state.KatalogReady = true;
  TPacientInfo current, a, b;
  StudyLoader loader(state, current, scratch);
  TW12ECGObj ecg;
  if (!loader.LoadStudy(work, a, studyA, ecg, error) || !loader.LoadStudy(work, b, studyB, ecg, error)) return false;
  const std::string text = sampleComparisonText(studyA, studyB, a.MainSamples(), b.MainSamples());
  std::ofstream out(dataPath / "text.txt", std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  // Closing flushes the buffer, so the test below also catches a write that fails only at that
  // point, such as on a full disk.
  out.close();
  if (!out) {
    if (error) *error = QStringLiteral("could not write ") + QString::fromStdString((dataPath / "text.txt").string());
    return false;
  }
  return true;
}

}  // namespace talvesk::archive
