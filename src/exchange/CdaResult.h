#pragma once
// The result document that goes back to the hospital system: the stored
// referral copy completed in place. WriteCDADocument adds the recording
// device as an author, the automatic conclusion and the printed protocol
// after a registration; WriteCDADecision adds the doctor who signed, the
// doctor's conclusion and the protocol that carries it. Both change only what
// they name and leave the file as it was when an element they must replace is
// missing.

#include <QDateTime>
#include <QString>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace talvesk::exchange {

inline constexpr char kPatientOid[] = "1.2.643.5.1.13.7730418862091.2.1";
inline constexpr char kMediaRoot[] = "TALVESK_ROOT";
inline constexpr char kConclusionSection[] = "30954-2";
inline constexpr char kProtocolSection[] = "93000";

// Fourteen digits: year, month, day, hour, minute, second.
std::string cdaTimeStamp(const QDateTime& t);
// "\№<study>_<full name>_<dd.MM.yyyy>" and ".rtf" (the automatic protocol)
// or "doctor.rtf" (the doctor's).
std::string protocolName(int studyNumber, const std::string& fio, const QDateTime& input, bool doctors);
// Lines joined by single carriage returns.
std::string conclusionText(const std::vector<std::string>& lines);

struct CdaStudy {
  int studyNumber = 0;
  int patientId = 0;
  std::string fio;
  QDateTime input;
};

struct CdaDocumentInput {
  CdaStudy study;
  std::vector<std::string> conclusionLines;  // the automatic conclusion
  int doctorId = 0;                          // of the referral's doctor
  int deviceNumber = -1;                     // of the cardiomodule
  std::string deviceModel = "Кардиомодуль ТАЛВЕСК";
  std::string softwareName;                  // the program's version title
  std::string protocolRtf;                   // the printed protocol
};

// Completes the referral copy `file` into the result document. A second run
// on the same file replaces the device author and the protocol entry the first
// one added instead of adding them again. False with the reason (the file
// unchanged) when the file cannot be read or written or lacks versionNumber,
// the patient id under the patient OID or the text of the conclusion section.
bool WriteCDADocument(const std::filesystem::path& file, const CdaDocumentInput& in, std::string* error = nullptr);

// The latest edition of a doctor's conclusion as the result document takes it.
struct LatestDecision {
  QDateTime date;
  std::string text;  // the document's items joined by carriage returns
  int expertId = 0;
  std::string expert;
};
// The text of a rich-text document, its items joined by carriage returns;
// nothing for bytes that are no such document.
using DocumentText = std::function<std::optional<std::string>(std::string_view document)>;

// Reads a conclusion stream: a conclusion history (XML when "?xml" occurs
// within its first 29 bytes) gives its latest edition's date, expert id,
// expert and document; any other stream is the document itself, dated now.
// False when a history's Date is no date and time "dd.MM.yyyy h:mm:ss".
bool ReadLatestDecision(std::string_view stream, const DocumentText& documentText, const QDateTime& now,
                        LatestDecision& out, std::string* error = nullptr);

struct CdaDecisionInput {
  CdaStudy study;           // the study the conclusion belongs to
  std::string protocolRtf;  // its protocol with the doctor's conclusion
};

// Writes the doctor's conclusion into the result document: versionNumber one
// higher, the legal authenticator, the conclusion text and the first protocol
// entry's id and value. False with the reason (the file unchanged) when the
// stream's date is unreadable, or the file lacks one of those elements.
bool WriteCDADecision(const std::filesystem::path& file, const LatestDecision& decision,
                      const CdaDecisionInput& in, std::string* error = nullptr);

}  // namespace talvesk::exchange
