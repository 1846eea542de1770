// A referral of the hospital system, as it arrives from the hospital's
// service: stored under its set id, read into the referral object, completed
// into the result document.
//
// Input: the referral's bytes (read as UTF-8 text, as the service's answer
// gives it).
// Properties: the store writes nothing but Parus/<setId>.xml of its own
// folder, and only for a set id of the allowed characters; a stored copy reads
// back; the read never fails on a stored copy; the result document is written
// whole (a well-formed document whose versionNumber is 2) or not at all (the
// copy's bytes as they were).

#include <QString>

#include <filesystem>

#include "FuzzSupport.h"
#include "core/Xml1251.h"
#include "exchange/CdaReferral.h"
#include "exchange/CdaResult.h"
#include "exchange/XmlPaths.h"

using namespace talvesk;
namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const fs::path program = fuzz::freshDir("referral");
  const exchange::SavedReferral saved = exchange::SaveCDAReferral(QString::fromUtf8(bytes), program);
  std::size_t files = 0;
  for (const auto& e : fs::recursive_directory_iterator(program)) files += e.is_regular_file() ? 1 : 0;
  if (saved.result != exchange::SaveReferralResult::Stored) {
    FUZZ_CHECK(files == 0, "a refused referral writes no file");
    return 0;
  }
  FUZZ_CHECK(files == 1, "a stored referral is one file");
  FUZZ_CHECK(saved.file.parent_path() == program / "Parus", "the copy lies in the referral folder");
  FUZZ_CHECK(exchange::isSafeSetId(saved.file.stem().string()), "the copy is named after an allowed set id");

  exchange::TParusObject parus;
  FUZZ_CHECK(exchange::ReadCDAReferral(saved.file, parus, "7730418862091"), "a stored copy reads");

  const std::string before = fuzz::readBytes(saved.file);
  exchange::CdaDocumentInput in;
  in.study = {7, 11, "ИВАНОВ ИВАН", QDateTime(QDate(2026, 2, 3), QTime(9, 5, 7))};
  in.conclusionLines = {"Ритм синусовый.", "Норма."};
  in.protocolRtf = "{\\rtf1 x}";
  if (!exchange::WriteCDADocument(saved.file, in)) {
    FUZZ_CHECK(fuzz::readBytes(saved.file) == before, "a refused result leaves the copy as it was");
    return 0;
  }
  XmlDocument doc;
  FUZZ_CHECK(doc.read(fuzz::readBytes(saved.file)), "the result document is a document");
  FUZZ_CHECK(std::string_view(exchange::hl7Child(doc.root(), "versionNumber").attribute("value").value()) == "2",
             "the result document's version is 2");
  return 0;
}
