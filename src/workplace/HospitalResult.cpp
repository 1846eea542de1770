#include "workplace/HospitalResult.h"

#include "core/ErrorLog.h"
#include "exchange/UnsentDocuments.h"

namespace talvesk::workplace {

bool hasPacemakerDiagnosis(int diagnosis1, int diagnosis2) {
  constexpr int kPacemaker = 21;
  return diagnosis1 == kPacemaker || diagnosis2 == kPacemaker;
}

HospitalResultOutcome runHospitalResult(const HospitalResultRun& run) {
  HospitalResultOutcome out;
  auto failed = [&](const QString& text) {
    out.failures << text;
    MyExceptionLog().Add("(hospital system) " + text.toStdString());
    if (run.message) run.message(text);
  };
  if (run.exchangeFile.empty()) return out;
  auto writeCda = [&] {
    std::string error;
    if (!run.cdaInput) return false;
    if (!exchange::WriteCDADocument(run.exchangeFile, run.cdaInput(), &error)) {
      failed(QStringLiteral("Результат для медицинской информационной системы не записан: ") +
             QString::fromStdString(error));
      return false;
    }
    ++out.cdaWrites;
    return true;
  };

  if (run.firstSwitch == "-PARUS" && run.ParusFusion) writeCda();
  if (!run.newRegistration) return out;

  QString error;
  const QString name = QString::fromStdString(run.exchangeFile.filename().string());
  if (run.storeFileName && !run.storeFileName(name, &error)) failed(error);
  std::string why;
  if (!exchange::WriteMeasurementResultsXML(run.exchangeFile, run.results, run.pacemaker, &why))
    failed(QString::fromStdString(why));
  if (run.ParusFusion && writeCda()) {
    out.sent = run.programDir.empty()
                   ? exchange::SendCDAToAdapter(run.exchangeFile, run.service, &error)
                   : exchange::SendCDAToAdapterKeepingUnsent(run.programDir, run.exchangeFile, run.service, &error);
    if (!out.sent) {
      // SendCDAToAdapter has logged it.
      out.failures << error;
      if (run.message) run.message(QStringLiteral("Результат не передан в медицинскую информационную систему: ") + error);
    }
  }
  return out;
}

}  // namespace talvesk::workplace
