#pragma once
// A doctor's conclusion that arrives for a study registered from the hospital
// system (a centre expert's answer, or one fetched later) goes back to it: the
// study's result document in Parus/ gets the conclusion, its signer and the
// protocol that carries it, and is handed to the hospital system's service.
// The answer processing calls SendDecisionToHospital once the answer is stored.

#include <QDateTime>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "exchange/AdapterSoap.h"
#include "exchange/CdaResult.h"

namespace talvesk::exchange {

struct HospitalDecision {
  bool ParusFusion = false;                // ecg.ini [options] ParusFusion
  std::filesystem::path programDir;        // Parus/ lies below it
  std::string parusXmlFileName;            // study.ParusXMLFileName of the answered study
  int studyId = 0;
  std::string_view conclusionStream;       // the received conclusion (a history or a rich-text document)
  DocumentText documentText;               // the text of a rich-text document; empty: richTextItemsText()
  QDateTime now;                           // the date of a conclusion without a history
  // The study's facts and its protocol printed with the doctor's conclusion
  // (the work place selects the study for it and opens the study it had
  // open again); nothing with the reason when it cannot be built.
  std::function<std::optional<CdaDecisionInput>(int studyId, std::string* error)> doctorsProtocol;
  HospitalServiceSettings service;
};

struct HospitalDecisionOutcome {
  bool applies = false;  // ParusFusion is on and the study has its result document
  bool written = false;  // the document holds the conclusion
  bool sent = false;     // the hospital system took it
  std::string error;     // why it was not written or not sent (also in Errors.log)
};

// The text of a rich-text item list (the form answers travel in), its items
// joined by carriage returns; nothing for other bytes.
DocumentText richTextItemsText();

// The result document of a study's exchange file name: Parus/<name> below the
// program folder, when the name is a plain file name (no folder, not "." or
// ".."); nothing otherwise.
std::optional<std::filesystem::path> resultDocumentOf(const std::filesystem::path& programDir,
                                                      const std::string& parusXmlFileName);

// Nothing happens (applies false) without ParusFusion, without a file name,
// with a name that is no plain file name or when the file is missing. A
// conclusion that cannot be read, a protocol that cannot be built or a
// document that lacks what the conclusion replaces leaves the file as it was
// and sends nothing. A document the service does not take waits in the list
// of unsent documents (UnsentDocuments.h) for the next send.
HospitalDecisionOutcome SendDecisionToHospital(const HospitalDecision& d);

}  // namespace talvesk::exchange
