/*
 * Moves a doctor's conclusion into a study's result document and then to the hospital service.
 * SendDecisionToHospital first checks that there is a document to change, then reads the
 * conclusion, obtains the printed protocol, rewrites the document and sends it, in that order. A
 * failure before the send is logged through one shared lambda and ends the run, so a half-prepared
 * answer is not sent.
 */
#include "exchange/HospitalAnswer.h"

#include <system_error>

#include "core/ErrorLog.h"
#include "core/RichTextItems.h"
#include "exchange/UnsentDocuments.h"

namespace talvesk::exchange {

DocumentText richTextItemsText() {
  return [](std::string_view bytes) -> std::optional<std::string> {
    const auto items = ReadRichTextItems(bytes);
    if (!items) return std::nullopt;
    std::string text;
    for (std::size_t i = 0; i < items->size(); ++i) text += (i ? "\r" : "") + (*items)[i].text;
    return text;
  };
}

std::optional<std::filesystem::path> resultDocumentOf(const std::filesystem::path& programDir,
                                                      const std::string& parusXmlFileName) {
  // The name comes from the study row; it must not lead out of Parus/.
  const std::filesystem::path name(parusXmlFileName);
  // Comparing with filename() rejects folders; the backslash needs its own test because on this
  // platform it is an ordinary character of a name.
  if (parusXmlFileName.empty() || name != name.filename() || name == "." || name == ".." ||
      parusXmlFileName.find('\\') != std::string::npos)
    return std::nullopt;
  return programDir / "Parus" / name;
}

HospitalDecisionOutcome SendDecisionToHospital(const HospitalDecision& d) {
  HospitalDecisionOutcome out;
  if (!d.ParusFusion) return out;
  const std::optional<std::filesystem::path> file = resultDocumentOf(d.programDir, d.parusXmlFileName);
  std::error_code ec;
  // The error_code overload reports a failed lookup as "no file" instead of throwing.
  if (!file || !std::filesystem::is_regular_file(*file, ec)) return out;
  out.applies = true;
  auto failed = [&](const std::string& why) {
    out.error = why;
    MyExceptionLog().Add("(hospital system) the conclusion of study " + std::to_string(d.studyId) +
                         " was not written into " + file->string() + ": " + why);
    return out;
  };

  LatestDecision decision;
  std::string why;
  const DocumentText documentText = d.documentText ? d.documentText : richTextItemsText();
  if (!ReadLatestDecision(d.conclusionStream, documentText, d.now, decision, &why)) return failed(why);
  if (!d.doctorsProtocol) return failed("no protocol of the doctor's conclusion");
  const std::optional<CdaDecisionInput> input = d.doctorsProtocol(d.studyId, &why);
  if (!input) return failed(why);
  if (!WriteCDADecision(*file, decision, *input, &why)) return failed(why);
  // Set before sending: a failed send leaves `written` true and `sent` false.
  out.written = true;

  QString sendError;
  // A failure is logged there, and the document kept for the next send.
  out.sent = SendCDAToAdapterKeepingUnsent(d.programDir, *file, d.service, &sendError);
  if (!out.sent) out.error = sendError.toStdString();
  return out;
}

}  // namespace talvesk::exchange
