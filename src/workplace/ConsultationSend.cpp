/*
 * Registers the patient at the centre, passes on earlier unsent studies, then builds, saves and
 * launches the package of the study in work. The server's patient id is needed both by the pack of
 * earlier studies and by the document, so CreatePacient comes first. StartUpload comes last, once
 * both copies of the package are on disk; later news arrives through the upload's signals. The
 * other functions support the questions about old and already delivered studies.
 */
#include "workplace/ConsultationSend.h"

#include <fstream>
#include <stdexcept>

#include "core/CodePage.h"
#include "workplace/EarlierStudiesPack.h"

namespace talvesk::workplace {
namespace fs = std::filesystem;

// A study entered on the 1st at 10:00:00 is not old on the 6th at 10:00:00, but is one second
// later. An input time after `now` gives a negative difference and is not old either.
bool StudyIsOld(std::chrono::local_seconds input, std::chrono::local_seconds now) {
  return now - input > std::chrono::days(5);
}

std::string AlreadyDeliveredQuestion(const tele::QueuePlace& place) {
  std::string state;
  switch (place.statusCode) {
    case 0: state = "Ожидание подключения врачей."; break;
    case 1: state = place.status + " Ожидание подключения врача."; break;
    case 2:
    case 3: state = place.status; break;
    // A code outside 0 to 3 leaves the state empty, so the question keeps a blank middle line.
    default: break;
  }
  return "ЭКГ на сервер уже доставлена. \n" + state + "\n Повторить отправку?";
}

ConsultationSent SendECGToCenter(const fs::path& programDir, const TPacientInfo& r, const CurrentStudyFacts& facts,
                                 const ConsultationRequest& q, tele::ConsultationUpload& upload,
                                 db::Connection* work) {
  ConsultationSent sent;
  const auto hint = [&q](const std::string& text) {
    if (q.hint) q.hint(text);
  };
  hint(" Идентификация исследования... ");
  sent.serverPatientId = upload.CreatePacient(q.patientRequestXml);
  // Without a work database the earlier studies are skipped and only the study in work is sent.
  if (work) {
    const EarlierStudiesPack pack =
        PackUnsentStudies(*work, programDir, static_cast<int>(r.PacientNum), sent.serverPatientId);
    if (pack.zip) {
      hint(" Передача предыдущих исследований... ");
      std::vector<StudyMarkRow> rows;
      for (const tele::StudyMark& m : upload.UploadUnsentArchive(*pack.zip, pack.packedIds))
        rows.push_back({m.studyId, m.serverId, m.source});
      std::string why;
      // Marks that cannot be stored stop the whole send: the exception leaves before the package
      // of the study in work is built.
      if (!ApplyStudyMarks(*work, rows, nullptr, &why)) throw std::runtime_error(why);
      sent.earlierSent = pack.packedIds;
    }
  }

  const package::StudyMoment input = StudyMomentOf(r.InputDate());
  std::array<int, 12> codes{};
  // LeadList keeps the layout code in slot 0 and the leads in 1 to 12, hence the shift: codes[0]
  // is LeadList[1] and codes[11] is LeadList[12].
  for (int i = 0; i < 12; ++i) codes[static_cast<std::size_t>(i)] = r.LeadList[static_cast<std::size_t>(i) + 1];
  // Integer division drops a started second: samples for 10.5 seconds count as 10.
  const int seconds = r.SamplesPerLead() / package::kSamplesPerSecond;
  const package::DataBinPlan plan = package::ConsultationDataBinPlan(q.kind, r.LeadList[0], codes, q.sixShownAsSix,
                                                                      seconds);
  package::ConsultationDocument d;
  d.layoutCode = r.LeadList[0];
  d.breath = r.Breath;
  d.seconds = seconds;
  d.input = input;
  d.operatorPhone = q.operatorPhone;
  d.hospitalStart = q.hospitalFile.has_value();
  // Only the last path component enters the document, so no local folder name travels with it.
  if (q.hospitalFile) d.hospitalFileName = fs::path(q.hospitalFile->name).filename().string();
  d.serverPatientId = sent.serverPatientId;
  d.name = r.FIO();
  d.birthDate = BirthDateText(r.Birthday());
  d.gender = r.SexS();
  d.policy = r.PolicyNum();
  d.workPlace = r.WorkPlace();
  d.constitutionName = q.constitutionName;
  d.diagnose1 = r.DiagnosCode1();
  d.diagnose2 = r.DiagnosCode2();
  d.diagnoseText1 = facts.diagnoseText1;
  d.diagnoseText2 = facts.diagnoseText2;
  d.area = r.Area();
  d.doctor = r.Doctor();
  d.department = r.Otdel;
  d.institution = facts.institution;
  d.card = r.Card;
  d.citoComment = q.citoComment;

  const auto entries = package::ConsultationPackageEntries(
      input, package::ConsultationDocumentXml(d),
      package::WriteDataBin(plan.names, plan.leads, r.MainSamples(), plan.points), q.probesXml, q.hospitalFile);
  const std::vector<std::uint8_t> zip = package::BuildPackage(entries);
  // The name depends on the study's entry moment, not on the time of sending, so repeating a send
  // writes to the same Temp path.
  sent.package = programDir / "Temp" / (package::TimeId(input) + ".zip");
  package::SavePackage(sent.package, zip);

  sent.keptCopy = package::KeptCopyFolder(programDir / "sendECGs", r.PacientNum, r.FIO());
  fs::create_directories(sent.keptCopy);
  package::SavePackage(sent.keptCopy / sent.package.filename(), zip);
  // Binary mode keeps the explicit CR LF pairs as written; text mode on Windows would add a second
  // CR to each.
  std::ofstream log(sent.keptCopy / "sendLog.log", std::ios::binary);
  log << "ParusXMLFileName=" << cp::utf8ToCp1251(q.hospitalFileOnEntry) << "\r\nmeasurementNumber=" << r.PacientNum
      << "\r\nFIO=" << cp::utf8ToCp1251(r.FIO()) << "\r\nParusXMLFileName=" << cp::utf8ToCp1251(q.hospitalFileFound)
      << "\r\n";

  // Both numbers must be above 0 for the "3 из 12" form; otherwise the plain text is shown.
  hint(q.syncNumber > 0 && q.syncCount > 0
           ? " Передача исследования " + std::to_string(q.syncNumber) + " из " + std::to_string(q.syncCount) + " ... "
           : std::string(" Передача исследования... "));
  upload.StartUpload(sent.package, q.priority, q.expertsId);
  return sent;
}

}  // namespace talvesk::workplace
