/*
 * Takes the work place's study through selection, measurement, storing, comparison, moving to
 * neighbours and leaving. SelectPacient runs beginSelect, AnalisECG, takeWorkSamples and
 * finishSelect in that order: records are loaded and turned into an input, measured, and the
 * outcome is stored before base study and tabs are derived from it. The current and comparison
 * records belong to talvDb and are shared by nearly all steps; a comparison PacientNum of 0 means
 * there is none. The leaving commands set m_left so that closing does not save twice, and
 * FormClose clears what belonged to the record.
 */
#include "workplace/WorkplaceModel.h"

#include <QFile>

#include <algorithm>
#include <stdexcept>

#include "analysis/WorkArea.h"
#include "archive/KatalogState.h"
#include "archive/StudyLoader.h"
#include "core/CodePage.h"
#include "core/ErrorLog.h"
#include "core/ErrorLogSupport.h"
#include "core/IniFile.h"
#include "core/PacientInfo.h"
#include "core/Paths.h"
#include "core/W12ECGObj.h"
#include "database/Connection.h"
#include "database/Query.h"
#include "database/store/DecisionHistory.h"
#include "database/store/PatientStore.h"
#include "database/store/StudyColumns.h"
#include "database/store/TalveskEcgDb.h"
#include "journal/StatisticRows.h"
#include "reports/ParamTables.h"
#include "settings/EcgSettings.h"
#include "tele/ConsultationQueueFiles.h"
#include "workplace/SerialAnalysis.h"
#include "workplace/WorkplaceRules.h"

namespace talvesk::workplace {

namespace {

constexpr const char* kOptions = "options";

[[noreturn]] void raise(const QString& reason) { throw std::runtime_error(reason.toStdString()); }


}  // namespace

// Most values are copied from the settings already read; UseCode, AnalisDin and LastWorkMode come
// straight from the ini file.
WorkplaceOptions readWorkplaceOptions(const settings::EcgSettings& s, const std::filesystem::path& ecgIni) {
  IniFile ini(ecgIni);
  WorkplaceOptions o;
  o.SerialAnalis = s.SerialAnalis;
  o.UseCode = ini.readBool(kOptions, "UseCode", false);
  o.AnalisDin = ini.readBool(kOptions, "AnalisDin", false);
  // Below 2 both switches are forced on whatever the file says: UseCode=0 with SerialAnalis 1
  // still gives true. The stored values count only from 2 upwards.
  if (o.SerialAnalis < 2) o.UseCode = o.AnalisDin = true;
  o.AutoLoadECGFromServer = s.AutoLoadECGFromServer;
  o.TermoPrinter = s.TermoPrinter;
  o.ExtrMode = s.ExtrMode;
  o.ShowNorma = s.ShowNorma;
  o.SendECGToServer = s.SendECGToServer;
  o.SendECGOnConsulting = s.SendECGOnConsulting;
  o.CONNECTION = s.CONNECTION;
  o.ViewServer = s.ViewServer;
  o.ShowCompZakl = s.ShowCompZakl;
  o.ZaklWithECGData = s.ZaklWithECGData;
  o.LastWorkMode = ini.readInteger(kOptions, "LastWorkMode", 1);
  o.scale = s.scale;
  o.scanning = s.scanning;
  o.longscale = s.longscale;
  o.longscanning = s.Longscanning;
  o.grright = s.GrRight;
  o.FullDopProbes = s.FullDopProbes;
  o.ECGOutput = s.ECGOutput;
  o.ZapretEdit = s.ZapretEdit;
  return o;
}

// The same tab index means different things in the two modes: tab 3 is Dynamics with SerialAnalis
// 2 but ParameterTable with 1. An index without a case, such as 4, falls back to
// TacticsAndConclusion.
TabContent tabContent(int tab, int serialAnalis) {
  const bool serial = serialAnalis >= 2;
  switch (tab) {
    case 0: return serial ? TabContent::SerialTactics : TabContent::TacticsAndConclusion;
    case 1: return TabContent::DoctorConclusion;
    case 2: return serial ? TabContent::DynamicsBase : TabContent::Dynamics;
    case 3: return serial ? TabContent::Dynamics : TabContent::ParameterTable;
    case 5: return TabContent::ParameterTable;
    default: return TabContent::TacticsAndConclusion;
  }
}

WorkplaceModel::WorkplaceModel(WorkplaceContext context, WorkplaceOptions options)
    : m_context(std::move(context)), m_options(std::move(options)) {}

TPacientInfo& WorkplaceModel::current() { return m_context.talvDb.Pacient(); }
TPacientInfo& WorkplaceModel::comparison() { return m_context.talvDb.Pacient4Di(); }

db::Connection& WorkplaceModel::connection() {
  // The hook is asked on each call instead of keeping the pointer; callers get a valid reference
  // or an exception and need no null test.
  db::Connection* c = m_context.work ? m_context.work() : nullptr;
  if (!c) raise(QStringLiteral("Нет соединения с базой данных"));
  return *c;
}

// ---- study selection ----

AnalysisInput WorkplaceModel::beginSelect(int studyId, bool full) {
  // A studyId of -1 stands for the study already in current(): its patient's list is refreshed and
  // the input built, but the record is not loaded again and data.wav is left alone.
  app::WorkplaceFlags& f = m_context.flags;
  try {
    StageGuard("SelectPacient before adin:=0", [&] {
      // Cleared first, so a selection that fails later does not leave the heart rate or flags of
      // the previous study behind.
      m_outcome = {};
      ComparisonIsBase = false;
    });
    StageGuard("SelectPacient before num<>-1", [&] {
      db::Connection& c = connection();
      const int id = studyId == -1 ? static_cast<int>(current().PacientNum) : studyId;
      QString error;
      const auto pid = store::GetStudyPacientID(c, id, &error);
      if (!pid) raise(error);
      m_context.numbers.CurrentPacientID = *pid;
      // The patient's list has to be ready before a comparison is chosen, because
      // ChooseComparisonStudy and loadComparison look up positions in it.
      if (!m_studies.LoadPacientStudies(c, *pid, id, std::nullopt, {}, &error)) raise(error);
    });
    if (studyId != -1) {
      StageGuard("SelectPacient before num<>-1", [&] {
        db::Connection& c = connection();
        // The sound note of the study being selected, never of another one.
        const std::filesystem::path wav = m_context.dataPath / "data.wav";
        // The error code makes a file that is not there a normal case. Removal comes before the
        // query, so a study without a note leaves no file.
        std::error_code ec;
        std::filesystem::remove(wav, ec);
        db::Query q(c.newQuery("SELECT wav FROM study WHERE id = :id"));
        q.bind(QStringLiteral("id"), studyId);
        if (!q.exec()) raise(q.error());
        if (q.next() && !q.value(0).toByteArray().isEmpty()) {
          QFile out(QString::fromStdString(wav.string()));
          if (out.open(QIODevice::WriteOnly)) out.write(q.value(0).toByteArray());
        }
        TPacientInfo& r = current();
        // The number is set in the record, in the shared numbers and in the flags before loading,
        // so all three name the same study from here on.
        r.PacientNum = static_cast<std::uint32_t>(studyId);
        m_context.numbers.CurrentStudyID = studyId;
        f.OpenStudyID = studyId;
        QString error;
        // Without NewRegistration or AutoLoadInfo the record only receives its number and keeps
        // whatever other contents it had.
        if ((f.NewRegistration || r.AutoLoadInfo) && !m_context.loader.LoadStudy(c, r, studyId, m_context.ecg, &error))
          raise(error);
      });
    }
    StageGuard("SelectPacient not AutoConsulting", [&] {
      if (full && !f.DataFolderMode && !m_context.flags.SyncRun) {
        // Only a full selection drops the comparison. With full false the earlier comparison
        // record stays and goes into the input below.
        comparison().PacientNum = 0;
        if (f.EntryKind < 4 && !f.LegacyRecordMode && !f.SkipComparisonChoice) ChooseComparisonStudy();
      }
      // The skip holds for one selection: it is cleared here even when no choice was due.
      f.SkipComparisonChoice = false;
    });
    AnalysisInput in;
    StageGuard("SelectPacient before num<>-1", [&] {
      in.current = analysisRecordOf(current());
      // Evaluated after the choice above, so the input holds the comparison that was finally
      // taken.
      const bool withComparison = comparison().PacientNum > 0;
      if (withComparison) in.comparison = analysisRecordOf(comparison());
      // AnalisDin matters only below 2: SerialAnalis 1 needs it set, 2 compares regardless, and 3
      // does not compare in this step.
      in.settings.comparisonDue = f.EntryKind < 4 && !f.LegacyRecordMode && withComparison &&
                                  ((m_options.AnalisDin && m_options.SerialAnalis < 2) || m_options.SerialAnalis == 2);
      in.settings.UseCode = m_options.UseCode;
      in.settings.LegacyRecordMode = f.LegacyRecordMode;
      in.settings.SerialAnalis = m_options.SerialAnalis;
      in.settings.ShowNorma = m_options.ShowNorma;
      in.settings.dataPath = m_context.dataPath;
    });
    return in;
  } catch (...) {
    // Whatever was thrown, of any type, leaves as one TMyException naming the requested study; the
    // message has to be fetched while the handler is still active.
    throw TMyException("SelectPacient " + std::to_string(studyId), CurrentExceptionMessage());
  }
}

store::ZaklTextInputs WorkplaceModel::zaklInputs() const {
  store::ZaklTextInputs z;
  z.ProjectType = 1;
  z.SerialAnalis = m_options.SerialAnalis;
  z.KatalogModeActive = m_context.flags.OpenedFromArchive;
  z.ComparisonPass = m_outcome.ComparisonPass;
  z.ShowCompZakl = m_options.ShowCompZakl;
  z.ZaklWithECGData = m_options.ZaklWithECGData;
  // Heart rate and ComparisonPass come from m_outcome, so finishSelect must assign it before
  // asking for these inputs.
  z.heartRate = m_outcome.heartRate;
  return z;
}

void WorkplaceModel::finishSelect(int studyId, const AnalysisOutcome& outcome) {
  const app::WorkplaceFlags& f = m_context.flags;
  try {
    // Assigned before the stages because zaklInputs and setTabsAfterSelection read the member, not
    // the parameter.
    m_outcome = outcome;
    StageGuard("SelectPacient CheckAdditLeads", [&] {
      store::StoreSettings s;
      s.SerialAnalis = m_options.SerialAnalis;
      s.InstitutionName = m_options.InstitutionName;
      QString error;
      const int id = static_cast<int>(current().PacientNum);
      // Stored ahead of the serial run, which is handed only the connection and the study number
      // and not the outcome.
      if (!storeOutcome(connection(), id, static_cast<int>(comparison().PacientNum), current(), outcome, s, &error))
        raise(error);
      // With the serial analysis on, the study is processed as an ECG of its
      // patient's series; its conclusion and summary come from that run.
      if (m_options.SerialAnalis >= 2 && !f.LegacyRecordMode) {
        // The previous study of the series, the comparison unless it is one.
        const int pos = m_studies.IndexOfStudy(id);
        // With the list {11, 15, 20} and study 20 the position is 2 and the previous study 15. The
        // first study of the patient, at position 0, has neither a previous nor a base study.
        if (pos > 0) {
          PrevStudyID = m_studies.PacientStudyIDs[static_cast<std::size_t>(pos - 1)];
          if (comparison().PacientNum != static_cast<std::uint32_t>(PrevStudyID)) loadComparison(PrevStudyID);
        } else {
          PrevStudyID = BaseStudyID = 0;
        }
        SerialStudyResult serial;
        if (!ProcessSerialStudy(connection(), m_context.kb, m_options.SerialAnalis, m_context.dataPath, id,
                                &serial, &error))
          raise(error);
        // When the run did not process the study, the conclusion and comment already in the record
        // stay.
        if (serial.processed) {
          current().ConclusionResult = serial.conclusion;
          current().setComment(serial.summary);
        }
      }
      // The text is written after the serial conclusion has been taken over, so that it can use
      // the final one.
      if (f.EntryKind < 4) m_context.talvDb.WriteZaklText(zaklInputs());
    });
    // This may replace the previous study in the comparison record by the base, so it comes before
    // the tabs are set. A SyncRun selection stores its results but skips both base and tabs.
    if (m_options.SerialAnalis >= 2 && !f.SyncRun)
      StageGuard("SelectPacient ProjectType=0", [&] { SelectBaseStudy(static_cast<int>(current().PacientNum)); });
    if (!f.SyncRun) StageGuard("SelectPacient TabDecision", [&] { setTabsAfterSelection(); });
  } catch (...) {
    throw TMyException("SelectPacient " + std::to_string(studyId), CurrentExceptionMessage());
  }
}

void WorkplaceModel::SelectBaseStudy(int studyId) {
  db::Connection& c = connection();
  QString error;
  int base = 0;
  // Without a comparison the stored base is not even read; base stays 0 and the branch without a
  // base is taken.
  if (comparison().PacientNum > 0) {
    const std::optional<int> stored = store::GetStudyBase(c, studyId, &error);
    if (!stored) raise(error);
    base = *stored;
  }
  if (base > 0) {
    // A base study deleted since: the series' reference is chosen anew
    // among the studies there are, and stored.
    const std::optional<int> owner = store::GetStudyPacientID(c, base, &error);
    if (!owner) raise(error);
    // An empty optional is a database error and was raised above; 0 is a valid answer meaning that
    // the study has no row any more.
    if (*owner == 0) {
      SerialStudyResult serial;
      if (!ProcessSerialStudy(c, m_context.kb, m_options.SerialAnalis, m_context.dataPath, studyId, &serial, &error))
        raise(error);
      const std::optional<int> chosen = store::GetStudyBase(c, studyId, &error);
      // The newly chosen base is looked up as well. A base of 0 needs no lookup and counts as 0,
      // and only a base whose study exists is kept; otherwise the branch without a base follows.
      const std::optional<int> exists = chosen && *chosen > 0 ? store::GetStudyPacientID(c, *chosen, &error) : 0;
      if (!chosen || !exists) raise(error);
      base = *exists > 0 ? *chosen : 0;
    }
  }
  if (base <= 0) {
    // No base: nothing to compare it with.
    BaseStudyID = 0;
    // Cleared so that the tab for the base comparison cannot show lines left from another study.
    m_context.talvDb.Lines().DinamikaBaseLines.clear();
  } else {
    // From here the comparison record is the base and no longer the previous study. BaseStudyID
    // follows only after the load, which throws on failure.
    ComparisonIsBase = true;
    loadComparison(base);
    BaseStudyID = base;
    if (m_context.flags.EntryKind < 4) {
      // A second writing of the text, now with the base marked as selected; finishSelect wrote the
      // first one against the previous study.
      store::ZaklTextInputs z = zaklInputs();
      z.BaseStudySelected = true;
      m_context.talvDb.WriteZaklText(z);
    }
  }
  // Position 0 is the patient's first study, which has no earlier one to derive a serial tactic
  // from.
  if (m_studies.IndexOfStudy(studyId) > 0) WriteStudyTakt(studyId);
}

void WorkplaceModel::WriteStudyTakt(int studyId) {
  const std::optional<std::filesystem::path> file = paths::findNoCase(m_context.dataPath, "t_takt.txt");
  // A missing file is normal and leaves both the lines and the study row as they are.
  if (!file) return;
  const StudyTakt takt = parseStudyTakt(logs::readLines(*file));
  // ShowCompZakl governs only the visible lines; the tactic code below is stored in either case.
  if (m_options.ShowCompZakl) {
    store::ZaklLineList& list = m_context.talvDb.Lines().TaktikaDinLines;
    list.insert(list.end(), takt.lines.begin(), takt.lines.end());
  }
  // Code 0 means no tactic was found, and the column keeps its value.
  if (takt.lastTacticCode == 0) return;
  db::Query q(connection().newQuery("UPDATE study SET takt = :takt WHERE id = :id"));
  q.bind(QStringLiteral("takt"), takt.lastTacticCode);
  q.bind(QStringLiteral("id"), studyId);
  if (!q.exec()) raise(q.error());
}

void WorkplaceModel::takeWorkSamples(const AnalysisInput& in) {
  // Each record shows what the measurement prepared of its own samples, the
  // comparison ECG as well as the current one; a record that was not
  // measured shows its recorded samples, never those of another study.
  auto take = [](TPacientInfo& r, const std::vector<std::int16_t>& prepared) {
    auto all = r.WorkSamples().all();
    // The size tells whether the record was measured: an empty prepared vector never matches a
    // filled buffer, so the recorded samples are copied instead.
    if (prepared.size() == all.size()) {
      std::copy(prepared.begin(), prepared.end(), all.begin());
    } else {
      const auto recorded = r.MainSamples().all();
      // The copy relies on MainSamples being no longer than WorkSamples.
      std::copy(recorded.begin(), recorded.end(), all.begin());
    }
  };
  take(current(), in.current.WorkSamples);
  // The number is checked again, so samples are not written into a comparison record that now
  // holds another study.
  if (in.comparison && comparison().PacientNum == static_cast<std::uint32_t>(in.comparison->PacientNum))
    take(comparison(), in.comparison->WorkSamples);
}

void WorkplaceModel::SelectPacient(int studyId, bool full) {
  AnalysisInput in = beginSelect(studyId, full);
  auto wa = analysis::makeWorkArea();
  AnalysisOutcome o;
  try {
    o = AnalisECG(*wa, in, m_context.kb);
  } catch (const std::exception& e) {
    // A failed measurement does not stop the selection: it is logged and the study opens with
    // refusedOutcome. Errors from beginSelect and finishSelect do reach the caller.
    MyExceptionLog().Add(std::string("(AnalisECG) ") + e.what());
    o = refusedOutcome();
  }
  takeWorkSamples(in);
  finishSelect(studyId, o);
  // Handed over last, so lastWorkArea() and parameterTable() see the new measurement only after
  // its outcome has been stored.
  m_lastWorkArea = std::move(wa);
}

// Builds a fresh set of states and assigns it in one go at the end. Enabled tabs are settled
// first, because the choice of the shown tab depends on them.
void WorkplaceModel::setTabsAfterSelection() {
  const app::WorkplaceFlags& f = m_context.flags;
  TabStates t;
  const bool withComparison = comparison().PacientNum > 0;
  const bool serial = m_options.SerialAnalis >= 2;
  // The one value carried over: ChooseComparisonStudy set it earlier in the same selection.
  t.BtnSelectDin = m_tabs.BtnSelectDin;
  t.enabled.fill(true);
  t.enabled[6] = false;
  if (!serial) {
    t.enabled[2] = withComparison;
    t.BtnDin = withComparison;
  } else {
    t.enabled[3] = !m_context.talvDb.Lines().DinamikaLines.empty() || PrevStudyID > 0;
    // The comparison with the base ECG, when there is a base other than the
    // previous study.
    t.enabled[2] = withComparison && BaseStudyID > 0 && PrevStudyID != BaseStudyID;
    t.enabled[0] = withComparison;
    // A refused measurement has no tactics or dynamics to show, so these three are switched off
    // after the ordinary rules, and the buttons below copy the result.
    if (m_outcome.failed) t.enabled[0] = t.enabled[2] = t.enabled[3] = false;
    t.BtnDin = t.enabled[2];
    t.BtnPredDin = t.enabled[3];
  }
  const TPacientInfo& r = current();
  // Either the latest document or a stored edition is enough to count as a doctor's conclusion.
  const bool doctorConclusion = !r.ConclusionDocument.empty() || r.DecisionEditions > 0;
  t.enabled[1] = doctorConclusion;
  t.BtnEditDoctorDecision = t.BtnDropDoctorDecision = doctorConclusion;
  if (f.LegacyRecordMode) t.shown = 3;
  else if (doctorConclusion) t.shown = 1;
  else t.shown = storedTabIndex();
  // The stored index comes from an ini file and may be negative, too large or name a disabled tab;
  // each case ends at tab 0. The range tests must stand before the array access.
  if (t.shown < 0 || t.shown >= kTabCount || !t.enabled[static_cast<std::size_t>(t.shown)]) t.shown = 0;
  if (f.NewRegistration && !serial) t.shown = 0;
  m_tabs = t;
  ShowPredEnabled = m_comparisonIndex > 0;
  // The last entry of the list is not offered: of 4 studies, index 1 gives 2 < 3 and allows a
  // step, index 2 gives 3 < 3 and does not. ShowNextClick uses the same limit.
  ShowNextEnabled = m_comparisonIndex + 1 < m_studies.PacientStudyCount() - 1;
}

// ---- comparison and protocol ----

bool WorkplaceModel::loadStudyInto(int id, TPacientInfo& record, TW12ECGObj& ecg, QString* error) {
  // Fills the caller's record and ECG and leaves the model's own untouched. Unlike loadComparison
  // it reports failure by its result, though a missing connection still throws.
  record.PacientNum = static_cast<std::uint32_t>(id);
  return m_context.loader.LoadStudy(connection(), record, id, ecg, error);
}

void WorkplaceModel::loadComparison(int studyId) {
  TPacientInfo& r = comparison();
  r.PacientNum = static_cast<std::uint32_t>(studyId);
  // A study outside the patient's list counts as position 0, so the index stays usable for
  // stepping.
  m_comparisonIndex = std::max(0, m_studies.IndexOfStudy(studyId));
  QString error;
  if (r.AutoLoadInfo && !m_context.loader.LoadStudy(connection(), r, studyId, m_context.ecg, &error)) {
    // Reset before throwing, so the rest of the model sees no comparison instead of a half loaded
    // one.
    r.PacientNum = 0;
    raise(error);
  }
}

void WorkplaceModel::ChooseComparisonStudy() {
  // With SerialAnalis 0 the method leaves at once. From 2 on the previous study is taken without a
  // question; with 1 the chooser decides, or the previous study again when ECGs are loaded from
  // the server.
  if (m_options.SerialAnalis == 0) return;
  comparison().PacientNum = 0;
  const int here = m_studies.IndexOfStudy(static_cast<int>(current().PacientNum));
  if (m_options.SerialAnalis >= 2) {
    if (here > 0) loadComparison(m_studies.PacientStudyIDs[static_cast<std::size_t>(here - 1)]);
    return;
  }
  if (!m_context.chooser) return;
  const std::vector<int> candidates = m_context.chooser->candidates();
  // A single candidate leaves nothing to select between, so the button needs at least two.
  m_tabs.BtnSelectDin = candidates.size() > 1;
  if (candidates.empty()) return;
  if (m_options.AutoLoadECGFromServer) {
    if (here > 0) loadComparison(m_studies.PacientStudyIDs[static_cast<std::size_t>(here - 1)]);
    return;
  }
  // Cancelling the choice leaves the comparison number at 0, as set above.
  if (const auto chosen = m_context.chooser->choose()) loadComparison(*chosen);
}

store::ZaklLineList WorkplaceModel::protocolLines(int tab) const {
  const store::ZaklLineLists& l = m_context.talvDb.Lines();
  store::ZaklLineList out;
  auto add = [&out](const store::ZaklLineList& list) { out.insert(out.end(), list.begin(), list.end()); };
  // The content is resolved by tabContent, so the lines always match the meaning the tab has in
  // the current mode.
  switch (tabContent(tab, m_options.SerialAnalis)) {
    case TabContent::TacticsAndConclusion:
      add(l.TaktikaLines);
      // The line of 40 dashes separates two parts and is left out when there are no tactics above
      // it.
      if (!l.TaktikaLines.empty()) out.push_back({std::string(40, '-'), 0});
      add(l.ZaklLines);
      break;
    case TabContent::SerialTactics: add(l.TaktikaDinLines); break;
    case TabContent::DoctorConclusion: {
      const TPacientInfo& r = m_context.talvDb.Pacient();
      if (!r.ConclusionDocument.empty()) out.push_back({r.ConclusionDocument, 1});
      break;
    }
    case TabContent::Dynamics: add(l.DinamikaLines); break;
    case TabContent::DynamicsBase: add(l.DinamikaBaseLines); break;
    case TabContent::ParameterTable: break;  // a table of its own
  }
  return out;
}

reports::ReportDocument WorkplaceModel::parameterTable() const {
  reports::ReportDocument doc;
  doc.sheet().style(7).colour = Qt::red;  // a value outside its verification window
  const analysis::WorkArea* wa = m_lastWorkArea.get();
  // Before the first measurement the result is a document with the style but without rows.
  if (!wa) return doc;
  const bool verification = m_context.flags.LegacyRecordMode;
  const TPacientInfo& r = m_context.talvDb.Pacient();
  // Entries 1 to 12 are counted and element 0 is skipped. One to 4 positive entries mean few
  // leads; 0 or 5 do not.
  const auto leads = std::count_if(r.LeadList.begin() + 1, r.LeadList.begin() + 13, [](std::int16_t v) { return v > 0; });
  const bool fewLeads = leads > 0 && leads <= 4;
  const reports::LeadParameter tc = [wa](int lead, int parameter) { return static_cast<double>(wa->TC(lead, parameter)); };
  reports::AppendReportTable(doc, reports::ProtocolParamTable(tc, verification, fewLeads, verification));
  for (const reports::PositionRun& run : reports::PositionLine(wa->SummaryCodes[10], wa->SummaryCodes[15], verification))
    doc.append(run.text, run.style);
  return doc;
}

void WorkplaceModel::TabDecisionChange(int tab) {
  // The tab is kept in ecg.ini of the data folder, where storedTabIndex reads it, while the work
  // mode goes to the settings file.
  IniFile ini(m_context.dataPath / "ecg.ini");
  ini.writeInteger(kOptions, "tabindex", tab);  // a tab that cannot be stored is not worth a message
}

void WorkplaceModel::rememberWorkMode(int mode) {
  // Other modes are passing states: they change neither the option in memory nor the file.
  if (mode != 0 && mode != 1) return;
  m_options.LastWorkMode = mode;
  IniFile ini(m_context.settingsIni);
  ini.writeInteger(kOptions, "LastWorkMode", mode);
}

bool WorkplaceModel::BtnSelectDinClick() {
  if (!m_context.chooser) return false;
  const std::vector<int> candidates = m_context.chooser->candidates();
  m_tabs.BtnSelectDin = candidates.size() > 1;
  std::optional<int> chosen;
  if (!candidates.empty()) chosen = m_context.chooser->choose();
  // When nothing is chosen the earlier comparison stays loaded. The buttons are refreshed either
  // way, and the result tells only whether a study was picked.
  if (chosen) loadComparison(*chosen);
  // The comparison button and the dynamics tab follow the comparison record.
  m_tabs.BtnDin = m_tabs.enabled[2] = comparison().PacientNum > 0;
  return chosen.has_value();
}

// Needed when studies may have been added since the selection; without it loadComparison would not
// find them and would fall back to position 0.
void WorkplaceModel::reloadPatientStudies() {
  db::Connection& c = connection();
  const int id = static_cast<int>(current().PacientNum);
  QString error;
  const auto pid = store::GetStudyPacientID(c, id, &error);
  if (!pid) raise(error);
  if (!m_studies.LoadPacientStudies(c, *pid, id, std::nullopt, {}, &error)) raise(error);
}

void WorkplaceModel::chooseComparisonStudy(int studyId) {
  reloadPatientStudies();
  loadComparison(studyId);
  m_tabs.BtnDin = m_tabs.enabled[2] = comparison().PacientNum > 0;
}

int WorkplaceModel::storedTabIndex() const {
  // The value is returned as read; setTabsAfterSelection checks its range.
  return IniFile(m_context.dataPath / "ecg.ini").readInteger(kOptions, "tabindex", 0);
}

// ---- leaving ----

WorkplaceModel::SaveOutcome WorkplaceModel::saveStudy(bool withPos, bool withStatistic, QString* error) {
  // The error pointer must not be null, as failures of the transaction are written through it
  // directly.
  TPacientInfo& r = current();
  db::Connection& c = connection();
  // A database server that went away and came back has dropped this
  // connection: it is opened again here, or every save would fail until the
  // program is started anew.
  if (!c.answers() && !c.reopen(error)) return SaveOutcome::Failed;
  store::StoreSettings s;
  s.SerialAnalis = m_options.SerialAnalis;
  s.InstitutionName = m_options.InstitutionName;
  // The record and its statistics row are stored together or not at all.
  db::Transaction t(c.newTransaction());
  if (!t.isActive()) {
    *error = t.error();
    return SaveOutcome::Failed;
  }
  // The study the work place shows is stored already; one deleted meanwhile
  // (by another workstation) is not made again without its ECG rows.
  store::SaveInfoOptions o;
  // Passing the number ties the save to the existing row; studyMissing then separates a deleted
  // study from other failures.
  o.existingStudyId = static_cast<int>(r.PacientNum);
  store::SaveInfoResult saved;
  if (!store::SaveInfo(c, r, o, s, &m_context.numbers, &saved, error))
    return saved.studyMissing ? SaveOutcome::StudyGone : SaveOutcome::Failed;
  // One recording gets one statistics row, even if the user saves it with the next-record command
  // and then leaves by the exit button.
  const bool addRow = withStatistic && !m_statisticAdded;
  if (addRow && !journal::AddExamination(c, journal::examinationOf(r), m_options.InstitutionName, error))
    return SaveOutcome::Failed;
  if (!t.commit()) {
    *error = t.error();
    return SaveOutcome::Failed;
  }
  // Set only after the commit, so a failed attempt adds the row again on the next try.
  if (addRow) m_statisticAdded = true;
  if (withPos) {
    // The position file comes after the commit. A failure there is only logged, because the study
    // itself is already stored.
    m_context.talvDb.SetLastNum(r.PacientNum);
    std::string why;
    if (!m_context.talvDb.SavePos(&why)) MyExceptionLog().Add("(pos.dta) " + why);
  }
  return SaveOutcome::Saved;
}

void WorkplaceModel::tellStudyGone() {
  // FormClose reads this flag and then skips the copy to the city archive.
  m_studyGone = true;
  const QString text = QStringLiteral("Исследование № %1 удалено из базы данных. Его данные не сохранены!")
                           .arg(current().PacientNum);
  MyExceptionLog().Add("(workplace) " + text.toStdString());
  if (m_context.message) m_context.message(text);
}

void WorkplaceModel::sendingStep(bool atExit) {
  const app::WorkplaceFlags& f = m_context.flags;
  const WorkplaceOptions& o = m_options;
  if (!SendsAtLeaving) return;
  // With consultation sending on, an earlier package does not matter and only ConsultationSent
  // stops the step. With SendECGToServer alone, PackageSent = true ends it here.
  if (!(!PackageSent || o.SendECGOnConsulting) || !(o.SendECGToServer || o.SendECGOnConsulting) || ConsultationSent)
    return;
  // The exit button sends only a fresh registration that the next-record command has not handled
  // already, with CONNECTION 0 and a server address.
  if (atExit && (!f.NewRegistration || NextRecordSaved || o.CONNECTION != 0 || o.ServerIP.empty())) return;
  const int study = static_cast<int>(current().PacientNum);
  const bool reachable = m_context.centre && !o.ServerIP.empty() && m_context.centre->reachable(o.ServerIP, o.ServerPort);
  if (reachable) {
    // With both options on, only the consultation is sent and PackageSent keeps its value.
    if (o.SendECGToServer && !o.SendECGOnConsulting) PackageSent = m_context.centre->sendPackage(study);
    if (o.SendECGOnConsulting) {
      m_context.flags.SyncRun = true;
      ConsultationSent = m_context.centre->sendForConsultation(study);
    }
  } else if (o.SendECGOnConsulting) {
    // An unreachable centre is noted for consultations only; a plain package is left unsent
    // without a note.
    tele::WriteNotSent(m_context.dataPath, study);
  }
}

// Works in the order patient data, sending, saving, leaving. Both ways of staying open return
// before m_left is set, so the user can try again.
WorkplaceModel::ExitResult WorkplaceModel::BtnExitClick() {
  app::WorkplaceFlags& f = m_context.flags;
  if (f.NewRegistration) {
    if (m_options.ExtrMode && !f.PatientDataEdited && m_context.editPatientData) {
      if (!m_context.editPatientData()) {
        if (m_context.message) m_context.message(QStringLiteral("Необходимо отредактировать данные!"));
        return ExitResult::StaysOpen;
      }
      f.PatientDataEdited = true;
    }
    sendingStep(true);
  }
  if (!f.LegacyRecordMode) {
    // Entry kinds 1 and 2 also write the position file; the statistics row needs a new
    // registration in addition.
    const bool recording = f.EntryKind == 1 || f.EntryKind == 2;
    QString error;
    switch (saveStudy(recording, recording && f.NewRegistration, &error)) {
      case SaveOutcome::Saved: break;
      case SaveOutcome::StudyGone: tellStudyGone(); break;  // nothing is left to store: the window goes
      case SaveOutcome::Failed:
        // Nothing is left and nothing is lost when the store fails: the window stays for another try.
        MyExceptionLog().Add("(BtnExitClick) " + error.toStdString());
        if (m_context.message) m_context.message(QStringLiteral("Исследование не сохранено: ") + error);
        return ExitResult::StaysOpen;
    }
  }
  // Must be set before closeWindow: FormCloseQuery would otherwise run this method a second time.
  m_left = true;
  const bool fresh = f.NewRegistration;
  if (m_context.closeWindow && m_context.singleRecordMode) {
    m_context.closeWindow();
    return ExitResult::Closed;
  }
  const bool recording = f.EntryKind == 1 || f.EntryKind == 2;
  // A fresh record of entry kind 1 or 2 leads to mode 0, other records to 6. In express mode a
  // fresh record gives 0 whatever its entry kind.
  int next = recording && fresh ? 0 : 6;
  if (m_options.ExtrMode && fresh) next = 0;
  if (m_context.setWorkMode) m_context.setWorkMode(next);
  return ExitResult::Closed;
}

// Unlike the exit button, this saves first and only then asks for patient data and sends. A study
// deleted meanwhile is reported, and the command goes on to the next record.
WorkplaceModel::ExitResult WorkplaceModel::BtnNextRecordClick() {
  app::WorkplaceFlags& f = m_context.flags;
  // A verification run stores nothing, whichever way it is left.
  if (!f.LegacyRecordMode) {
    QString error;
    switch (saveStudy(false, true, &error)) {
      case SaveOutcome::Saved: m_context.talvDb.SetLastNum(current().PacientNum); break;
      case SaveOutcome::StudyGone: tellStudyGone(); break;
      case SaveOutcome::Failed:
        MyExceptionLog().Add("(BtnNextRecordClick) " + error.toStdString());
        if (m_context.message) m_context.message(QStringLiteral("Исследование не сохранено: ") + error);
        return ExitResult::StaysOpen;
    }
  }
  // Set before the dialog. If the dialog is refused the window stays, and a later exit finds this
  // flag and does not send.
  NextRecordSaved = true;
  if (f.NewRegistration && m_options.ExtrMode && !f.PatientDataEdited && m_context.editPatientData) {
    if (!m_context.editPatientData()) {
      if (m_context.message) m_context.message(QStringLiteral("Необходимо отредактировать данные!"));
      return ExitResult::StaysOpen;
    }
    f.PatientDataEdited = true;
  }
  sendingStep(false);
  m_left = true;
  if (m_context.setWorkMode) m_context.setWorkMode(1);
  return ExitResult::Closed;
}

bool WorkplaceModel::BtnNotSaveClick() {
  // Without a way to ask, the answer counts as no and nothing is deleted.
  if (!m_context.askYesNo || !m_context.askYesNo(QStringLiteral("Вы уверены что не надо сохранить ЭКГ?"))) return false;
  // The fresh registration is the study dropped, never the comparison study.
  const int study = static_cast<int>(current().PacientNum);
  db::Connection& c = connection();
  QString error;
  // The statistics row and the deletion share one transaction: the recording stays counted
  // although its study goes, and a failure keeps the study.
  db::Transaction t(c.newTransaction());
  bool ok = t.isActive();
  if (ok && !m_statisticAdded)
    ok = journal::AddExamination(c, journal::examinationOf(current()), m_options.InstitutionName, &error);
  if (ok) {
    db::Query del(c.newQuery("DELETE FROM study WHERE id = :id"));
    del.bind(QStringLiteral("id"), study);
    // The comma expression keeps the error text and then yields false, so a failure fills error
    // and ends the chain in one step.
    ok = del.exec() || (error = del.error(), false);
  }
  if (ok) ok = t.commit() || (error = t.error(), false);
  if (!ok) {
    MyExceptionLog().Add("(BtnNotSaveClick) " + error.toStdString());
    if (m_context.message) m_context.message(error);
    return false;
  }
  m_statisticAdded = true;
  // Cleared so that FormClose does not try to copy the deleted study to the city archive.
  m_context.flags.NewRegistration = false;
  m_left = true;
  if (m_context.setWorkMode) m_context.setWorkMode(1);
  return true;
}

void WorkplaceModel::BtnReregisterEcgClick() {
  m_left = true;
  // FormClose recognises mode 2 as a repeated registration and then keeps the records.
  if (m_context.setWorkMode) m_context.setWorkMode(2);
}

bool WorkplaceModel::FormCloseQuery(bool byCloseBox) {
  // Closing by the program, or after a leaving command, passes at once. The close box acts like
  // the exit button, and a failed save keeps the window open.
  if (!byCloseBox || m_left) return true;
  return BtnExitClick() == ExitResult::Closed;
}

void WorkplaceModel::FormClose() {
  app::WorkplaceFlags& f = m_context.flags;
  m_outcome.failed = false;
  if (m_context.chooser) m_context.chooser->leave();
  // A study deleted meanwhile has nothing to copy to the city archive.
  if (f.NewRegistration && !m_studyGone) {
    // The copy needs the number in current() and must come before the records are cleared.
    copyToCityArchive();
    if (afterCityArchiveCopy) afterCityArchiveCopy();
  }
  f.NewRegistration = false;
  // For a repeated registration both records and RecordingBusy survive the closing, so the next
  // recording starts with the same patient.
  const bool reregister = m_context.workMode && m_context.workMode() == 2;
  if (!reregister) {
    current().Clear();
    comparison().Clear();
    f.RecordingBusy = false;
  }
  NextRecordSaved = PackageSent = ConsultationSent = false;
  // These flags belong to one record; left set, they would suppress the statistics row, the
  // archive copy or the saving of the next one.
  m_statisticAdded = m_studyGone = m_left = false;
}

void WorkplaceModel::copyToCityArchive() {
  using archive::CityArchiveAction;
  CityCopyAborted = false;
  // Without a link hook the study is only marked for the later batch copy.
  const CityArchiveAction action = m_context.cityArchiveLink ? archive::chooseCityArchiveAction(m_context.cityArchiveLink())
                                                             : CityArchiveAction::MarkPending;
  if (action == CityArchiveAction::Nothing) return;
  if (action == CityArchiveAction::Copy) {
    db::Connection* target = m_context.cityArchive ? m_context.cityArchive() : nullptr;
    db::Connection* work = m_context.work ? m_context.work() : nullptr;
    // Preset for the case that a connection is missing: the copy is then not called and could not
    // supply a text itself.
    QString error = QStringLiteral("нет соединения с городским архивом");
    archive::CityCopyResult result;
    if (target && work &&
        archive::CopyStudyToCityArchive(*work, *target, static_cast<int>(current().PacientNum), m_context.cityCopy,
                                        &result, &error)) {
      CityCopyAborted = result.aborted;
      return;
    }
    // A failed copy leaves the archive as it was and the study unsent, so the
    // batch copy must still be told to take it.
    MyExceptionLog().Add("(CopyStudyToCityArchive) " + error.toStdString());
  }
  IniFile ini(m_context.settingsIni);
  archive::markCityArchivePending(ini);  // a mark that cannot be written is not worth a message
}

// ---- doctor's conclusion ----

void WorkplaceModel::DoctorDecisionOpening(int mode) {
  if (mode == 0) m_tabs.BtnEditDoctorDecision = m_tabs.BtnDropDoctorDecision = true;
}

void WorkplaceModel::DoctorDecisionEdited(bool saved) {
  if (saved) {
    m_tabs.enabled[1] = true;
    m_tabs.shown = 1;
    m_tabs.BtnEditDoctorDecision = m_tabs.BtnDropDoctorDecision = true;
    return;
  }
  // Nothing was saved, so the record is read again from the database and drops what the editing
  // may have changed in memory.
  reloadDecision();
}

void WorkplaceModel::reloadDecision() {
  TPacientInfo& r = current();
  // Cleared before loading, so a study whose conclusion has gone does not keep the old text in
  // memory.
  r.ConclusionDocument.clear();
  r.DecisionHistory.clear();
  r.DecisionEditions = 0;
  QString error;
  if (!store::LoadDecision(connection(), r, &error)) raise(error);
}

void WorkplaceModel::AnswerArrived() {
  // The answer is read from the database into the record before the tab that shows it is opened.
  reloadDecision();
  m_tabs.enabled[1] = true;
  m_tabs.shown = 1;
  m_tabs.BtnEditDoctorDecision = m_tabs.BtnDropDoctorDecision = true;
}

bool WorkplaceModel::BtnDropDoctorDecisionClick() {
  if (!m_context.askYesNo || !m_context.askYesNo(QStringLiteral("Вы уверены, что хотите удалить заключение врача?")))
    return false;
  TPacientInfo& r = current();
  db::Connection& c = connection();
  db::Transaction t(c.newTransaction());
  if (!t.isActive()) raise(t.error());
  // Every edition goes, not only the latest one.
  db::Query q(c.newQuery("UPDATE study SET Decision = :Decision, IsDecision = :IsDecision WHERE id = :id"));
  q.bind(QStringLiteral("Decision"), QByteArray());
  q.bind(QStringLiteral("IsDecision"), 0);
  q.bind(QStringLiteral("id"), static_cast<int>(r.PacientNum));
  if (!q.exec()) raise(q.error());
  if (!t.commit()) raise(t.error());
  // Memory and tabs change only after the commit; if an error is raised above, they still agree
  // with the stored conclusion.
  r.ConclusionDocument.clear();
  r.DecisionHistory.clear();
  r.DecisionEditions = 0;
  m_tabs.enabled[1] = false;
  // The conclusion tab has just been disabled, so it may not remain the shown one.
  if (m_tabs.shown == 1) m_tabs.shown = 0;
  m_tabs.BtnEditDoctorDecision = m_tabs.BtnDropDoctorDecision = false;
  return true;
}

// ---- moving ----

int WorkplaceModel::walkToStudy(int from, bool next) {
  db::Connection& c = connection();
  int last = 0;
  {
    // GEN_ID with step 0 reads the Firebird generator without advancing it; its value is the upper
    // limit of the walk.
    db::Query g(c.newQuery("SELECT GEN_ID(gen_study_id, 0) FROM rdb$database"));
    if (!g.exec() || !g.next()) raise(g.error());
    last = g.value(0).toInt();
  }
  db::Query has(c.newQuery("SELECT COUNT(*) FROM ecg WHERE study_id = :id"));
  // Numbers without ECG rows are stepped over: from 5 forward, with rows only for 8, it tries 6
  // and 7 and returns 8. If none is found the starting number comes back, and moveStudy selects
  // the same study again.
  for (int n = next ? from + 1 : from - 1; next ? n <= last : n >= 1; n += next ? 1 : -1) {
    has.bind(QStringLiteral("id"), n);
    if (!has.exec() || !has.next()) raise(has.error());
    if (has.value(0).toInt() > 0) return n;
  }
  return from;
}

std::optional<int> WorkplaceModel::studyToMoveTo(bool next, const std::vector<int>* listIds) {
  const int P = static_cast<int>(current().PacientNum);
  if (!listIds) return walkToStudy(P, next);
  if (listIds->empty()) return std::nullopt;
  const auto it = std::find(listIds->begin(), listIds->end(), P);
  // A study that is not in the list is treated as standing at the first row: with {4, 7, 9} and
  // study 5, next gives 7 and previous gives nothing.
  const std::ptrdiff_t row = it == listIds->end() ? 0 : it - listIds->begin();
  const std::ptrdiff_t to = next ? row + 1 : row - 1;
  if (to < 0 || to >= static_cast<std::ptrdiff_t>(listIds->size())) return std::nullopt;
  return (*listIds)[static_cast<std::size_t>(to)];
}

void WorkplaceModel::prepareMove(int study) {
  m_context.flags.OpenStudyID = study;
  m_context.katalog.StudyNum = study;
  // Both records are emptied before the selection. Otherwise a selection with full false would
  // carry the old patient's comparison into the new study.
  current().Clear();
  comparison().Clear();
  m_comparisonIndex = 0;
}

// Reads the tabs, BaseStudyID and PrevStudyID of the new study and so has to be called after
// SelectPacient.
int WorkplaceModel::viewModeAfterMove(bool next, int M) const {
  if (m_options.SerialAnalis < 2) {
    for (int m : {5, 6, 7, 8, 9, 12, 18})
      if (M == m) return 0;
    return M;
  }
  // Mode 6 with BtnDin set but BtnPredDin not set becomes 0 going forward and 1 going back; with
  // BtnPredDin set the mode stays.
  if ((M == 6 && m_tabs.BtnDin) || (M == 9 && m_tabs.BtnPredDin)) return m_tabs.BtnPredDin ? M : (next ? 0 : 1);
  if (!next && M == 6 && BaseStudyID == PrevStudyID) return 9;
  if (M == 5 || M == 7 || M == 8) return 1;
  // Other modes survive only when entry 12 of the lead list is 12; otherwise the view returns to
  // mode 1.
  return m_context.talvDb.Pacient().LeadList[12] == 12 ? M : 1;
}

bool WorkplaceModel::moveStudy(bool next, const std::vector<int>* listIds, int& viewMode) {
  const auto to = studyToMoveTo(next, listIds);
  // At the end of a list nothing has been touched yet: the open study and viewMode stay as they
  // are.
  if (!to) return false;
  prepareMove(*to);
  // Full only from SerialAnalis 2 on, where the previous study is taken as comparison without
  // asking the user.
  SelectPacient(*to, m_options.SerialAnalis >= 2);
  viewMode = viewModeAfterMove(next, viewMode);
  return true;
}

bool WorkplaceModel::ShowPredClick() {
  if (m_comparisonIndex == 0) {
    // At the patient's first local study the centre may have earlier ones.
    if (!m_options.AutoLoadECGFromServer || !m_context.loadEarlierFromCentre) return false;
    const int id = m_context.loadEarlierFromCentre();
    if (id <= 0) return false;
    // The list has to include the study just fetched before loadComparison looks up its position.
    reloadPatientStudies();
    ShowNextEnabled = true;
    ShowPredEnabled = m_context.centreHasEarlier && m_context.centreHasEarlier();
    loadComparison(id);
    return true;
  }
  ShowNextEnabled = true;
  // The index moves first and loadComparison then sets it again from the study's number, which
  // gives the same position.
  --m_comparisonIndex;
  ShowPredEnabled = m_comparisonIndex > 0;
  loadComparison(m_studies.PacientStudyIDs[static_cast<std::size_t>(m_comparisonIndex)]);
  return true;
}

bool WorkplaceModel::ShowNextClick() {
  ShowPredEnabled = true;
  const int n = m_studies.PacientStudyCount();
  // The same limit as in setTabsAfterSelection; a patient with one study has 1 >= 0 and cannot
  // step.
  if (m_comparisonIndex + 1 >= n - 1) return false;
  ++m_comparisonIndex;
  ShowNextEnabled = m_comparisonIndex + 1 < n - 1;
  loadComparison(m_studies.PacientStudyIDs[static_cast<std::size_t>(m_comparisonIndex)]);
  return true;
}

}  // namespace talvesk::workplace
