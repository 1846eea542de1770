/*
 * Holds what the window works on: the input of the open study, the report document and the last
 * run. Thresholds and alternans grades live in the session instead, so a change made here is seen
 * by everything else that uses that session. Processing analyses the input, replaces the document
 * and stores it with the study, while appending visits another study and adds its report below.
 */
#include "twa/ui/AlternansWindowModel.h"

#include <utility>

#include "core/IniFile.h"
#include "twa/ui/AlternansDocument.h"

namespace talvesk::twa {

AlternansWindowModel::AlternansWindowModel(IAlternansWorkplace& workplace, AlternansSession& session,
                                           std::filesystem::path studyDocument)
    : m_workplace(workplace), m_session(session), m_studyDocument(std::move(studyDocument)), m_input(workplace.currentInput()) {
  m_doc.setDefaultFont(QFont(QStringLiteral("Courier New"), 9));
}

std::array<QString, 4> AlternansWindowModel::thresholdTexts() const {
  // m_session is a reference, so this method being const does not make the session const; as_const
  // asks for read-only access.
  const AlternansSettings& t = std::as_const(m_session).thresholds();
  // The edits carry three decimals, and those are what takeThresholds() reads back: 1.23456 is
  // shown as 1.235 and then taken as 1.235.
  auto f = [](double v) { return QString::number(v, 'f', 3); };
  return {f(t.AR_Threshold), f(t.EAR_Threshold), f(t.RI_Threshold), f(t.S_Threshold)};
}

bool AlternansWindowModel::takeThresholds(const std::array<QString, 4>& edits, QString* error) {
  // All four texts are parsed into v before the session is touched, so an error in the third
  // leaves the first two thresholds unchanged as well.
  std::array<double, 4> v{};
  for (std::size_t i = 0; i < edits.size(); ++i) {
    const auto parsed = IniFile::parseFloat(edits[i].trimmed().toStdString());
    if (!parsed) {
      if (error) *error = QStringLiteral("\"%1\" is not a valid floating point value").arg(edits[i]);
      return false;
    }
    v[i] = *parsed;
  }
  AlternansSettings& t = m_session.thresholds();
  t.AR_Threshold = v[0];
  t.EAR_Threshold = v[1];
  t.RI_Threshold = v[2];
  t.S_Threshold = v[3];
  return true;
}

void AlternansWindowModel::revertThresholds() { m_session.thresholds() = revertedThresholds(m_session.thresholds()); }

bool AlternansWindowModel::saveThresholds(const std::array<QString, 4>& edits, QString* error) {
  // From here on the new thresholds are in force, even if writing the ini file fails below.
  if (!takeThresholds(edits, error)) return false;
  std::string why;
  if (m_session.saveThresholds(&why)) return true;
  if (error) *error = QStringLiteral("Unable to write to %1").arg(QString::fromStdString(m_session.iniPath().string()));
  return false;
}

void AlternansWindowModel::process(const std::function<void(int)>& progress) {
  AlternansRun run = processAll(m_input, m_session.thresholds(), progress);
  const ReportHeader header{m_workplace.studyNumber(), m_workplace.patientName(), m_workplace.studyDateText()};
  // Besides returning the report this sets the session's grades, which the heart portrait uses.
  const AlternansReport report = buildReport(run, m_session.thresholds(), header, m_session.grades);
  // Moved only now, because buildReport still needs the run.
  m_run = std::move(run);
  writeReport(m_doc, report, true);
  m_processed = true;
  // A failed store is only recorded in m_stored; the report is shown and counts as processed all
  // the same.
  m_stored = SaveReportToStudy(m_studyDocument, reportStorage(m_doc));
}

bool AlternansWindowModel::appendStudy(const OtherStudy& chosen, const std::function<void(int)>& progress) {
  // Read while the open study is still the current one, before the visit changes the work place.
  const std::string name = m_workplace.patientName();
  // The open study comes back even when the visit or its analysis fails.
  const StudyReturn back(m_workplace);
  const std::optional<AlternansInput> other = m_workplace.visitStudy(chosen.StudyID);
  if (!other) return false;
  const AlternansRun run = processAll(*other, m_session.thresholds(), progress);
  const AlternansReport report =
      buildReport(run, m_session.thresholds(), {chosen.StudyID, name, chosen.dateText}, m_session.grades);
  // Appends below the present content. The document is not stored again here, and m_run keeps the
  // run of the open study.
  writeReport(m_doc, report, false);
  return true;
}

}  // namespace talvesk::twa
