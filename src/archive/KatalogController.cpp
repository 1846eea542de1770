/*
 * Drives the archive's study list: it runs the query for the current mode, keeps the current study
 * in step with the rows shown, and opens, compares or steps back to studies. Searches and filter
 * changes write to m_conditions, and RefreshStudyList reads them from there. The chosen study is
 * held in several places, state.StudyNum, numbers.CurrentStudyID and the records' PacientNum, and
 * methods differ in which of them they move. Loading goes through the one StudyLoader and the one
 * ECG container, whether the target is the current or the comparison record.
 */
#include "archive/KatalogController.h"

#include "archive/CentreStudies.h"
#include "core/W12ECGObj.h"
#include "exchange/MeasurementPackage.h"
#include "database/Query.h"

namespace talvesk::archive {

namespace {
const QString kNotExisting = QStringLiteral("Указанного исследования не существует!");
const QString kNoCityArchive = QStringLiteral("Нет соединения с городским архивом");
}  // namespace

// Without a knowledge base the menu stays empty, a case resetFindings handles separately.
KatalogController::KatalogController(KatalogContext context, const IFindingsKnowledge* knowledge)
    : m_context(std::move(context)) {
  if (knowledge) m_menu = BuildResultMenu(*knowledge);
  m_context.state.KatalogReady = true;
}

// May be null when there is no connection, so callers test it before running a query.
db::Connection* KatalogController::work() { return m_context.connections.work(); }

// Returns false so that a failing step can report and leave in one statement. Without a notify
// callback the message is dropped.
bool KatalogController::fail(const QString& message) {
  if (m_context.notify) m_context.notify(message);
  return false;
}

void KatalogController::updateCount() {
  m_countLine = archive::countLine(m_model.rowCount(), m_context.connections.workIsLocal());
}

// Mode 0 lists all studies, 1 applies the search conditions and 3 shows one patient, with the
// centre's studies added when ServerSearch is on. On success the method also settles the current
// study and copies its number to the shared places; on failure m_mode and the current study keep
// their values.
bool KatalogController::RefreshStudyList(int mode) {
  db::Connection* c = work();
  if (!c) return fail(kNoCityArchive);
  QString error;
  bool ok = true;
  if (mode == 3) {
    if (m_conditions.ListPacientID > 0) {
      ok = m_model.showQuery(*c, patientQuery(m_conditions, m_conditions.ListPacientID), &error);
      if (ok && m_conditions.ServerSearch && m_context.centreStudyNames) appendCentreRows(*c);
    } else {
      // No patient chosen: the name is dropped and every study is listed.
      m_conditions.filter.Name.clear();
      // Mode is changed before the tests below, so this case carries on into the query for all
      // studies. That is why they are separate ifs and not else branches.
      mode = 0;
    }
  }
  if (mode == 1) ok = m_model.showQuery(*c, conditionsQuery(m_conditions), &error);
  // Hiding empty records takes a real query; otherwise the generator source is used, where the
  // code below treats StudyNum as a row number from 1 to rowCount.
  if (mode == 0)
    ok = hideEmptyRecords ? m_model.showQuery(*c, allStudiesQuery(m_conditions), &error)
                          : m_model.showGenerator(*c, &error);
  if (!ok) return fail(error);
  // Remembered only after success, so a later refresh repeats the last mode that worked.
  m_mode = mode;
  updateCount();
  // A rebuild (after a save, a close, a search) stays on the study the user
  // came from while the list still holds it; otherwise, and with no study
  // yet, the last row is the current study.
  int& num = m_context.state.StudyNum;
  // num is a reference, so both branches write straight into state.StudyNum.
  if (m_model.source() == StudyListModel::Source::Generator) {
    if (num < 1 || num > m_model.rowCount()) num = m_model.rowCount();
  } else if (m_model.rowCount() > 0 && (m_model.rowOfStudy(num) < 0 || num == 0)) {
    // The last row that is a study of the database (the centre's rows after
    // it have no number yet).
    for (int row = m_model.rowCount() - 1; row >= 0; --row)
      if (const int id = m_model.studyIdAt(row); id > 0 || row == 0) {
        num = id;
        break;
      }
  }
  m_model.setRowsReady(true);
  m_context.numbers.CurrentStudyID = num;
  // PacientNum is unsigned, so a negative number has to become 0 before the cast.
  m_context.current.PacientNum = static_cast<std::uint32_t>(std::max(0, num));
  return true;
}

// Drops the chosen patient first, so that the new search is not held to the old one.
bool KatalogController::search() {
  if (!work()) return fail(kNoCityArchive);
  m_conditions.ListPacientID = 0;
  int kind = SetSearchFilter(m_conditions, m_conditions.filter);
  if (m_conditions.ServerSearch) kind = 3;
  // ServerSearch turns every search into kind 3. Without it a kind 3 from SetSearchFilter is run
  // as the plain conditions query.
  return RefreshStudyList(kind == 3 && !m_conditions.ServerSearch ? 1 : kind);
}

// The conditions and the findings are reset before the refresh, because the list query reads them
// from m_conditions.
bool KatalogController::clearAll() {
  m_conditions.ListPacientID = 0;
  m_conditions.ArchiveListSort = -1;
  m_conditions.CardFilter.clear();
  SetSearchFilter(m_conditions, TFilter{});
  resetFindings();
  return RefreshStudyList(0);
}

// Goes round RefreshStudyList: the current study stays as it is, and the count line gets a text of
// its own. The findings condition still applies.
bool KatalogController::showAtLeast(int n) {
  db::Connection* c = work();
  if (!c) return fail(kNoCityArchive);
  QString error;
  if (!m_model.showQuery(*c, atLeastQuery(n, m_conditions.findings), &error)) return fail(error);
  m_mode = 4;
  m_countLine = QStringLiteral("Список пациентов. Найдено записей - %1").arg(m_model.rowCount());
  return true;
}

// Mode 0 ignores the click. Elsewhere column 1 sets sort 1 and column 0 sets -1, and the list is
// fetched again in the same mode.
void KatalogController::columnClicked(int column) {
  if (m_mode == 0) return;
  if (column == 1) m_conditions.ArchiveListSort = 1;
  else if (column == 0) m_conditions.ArchiveListSort = -1;
  else return;
  RefreshStudyList(m_mode);
}

// Copies the list's StudyNum into the current record before an edit; studyEdited copies the other
// way. The load follows only with AutoLoadInfo, otherwise just the numbers change.
bool KatalogController::prepareStudyEdit() {
  db::Connection* c = work();
  if (!c) return fail(kNoCityArchive);
  TPacientInfo& r = m_context.current;
  r.PacientNum = static_cast<std::uint32_t>(std::max(0, m_context.state.StudyNum));
  m_context.numbers.CurrentStudyID = m_context.state.StudyNum;
  QString error;
  if (r.AutoLoadInfo && !m_context.loader.LoadStudy(*c, r, m_context.state.StudyNum, m_context.ecg, &error))
    return fail(error);
  return true;
}

// Passes the kind from SetSearchFilter on unchanged, so kind 3 can reach the patient list here
// even without ServerSearch, unlike in search().
bool KatalogController::refreshUnderConditions() {
  return RefreshStudyList(SetSearchFilter(m_conditions, m_conditions.filter));
}

// The record decides here: after the edit its PacientNum becomes the list's StudyNum, and the
// study is read again so that the record shows what was stored.
bool KatalogController::studyEdited() {
  db::Connection* c = work();
  if (!c) return fail(kNoCityArchive);
  TPacientInfo& r = m_context.current;
  m_context.state.StudyNum = static_cast<int>(r.PacientNum);
  QString error;
  if (r.AutoLoadInfo && !m_context.loader.LoadStudy(*c, r, static_cast<int>(r.PacientNum), m_context.ecg, &error))
    return fail(error);
  return true;
}

// Adds the centre's studies of the chosen patient below the local rows. No names, or an empty
// list, adds nothing and is not reported as an error.
void KatalogController::appendCentreRows(db::Connection& c) {
  const int patient = m_conditions.ListPacientID;
  const std::optional<std::vector<std::string>> names = m_context.centreStudyNames(patient);
  if (!names || names->empty()) return;
  db::Query q(c, "SELECT fam, name, pname, birth_date, gender FROM pacient WHERE id = :id");
  q.bind(QStringLiteral("id"), patient);
  // Holds what all the centre's rows have in common; each row is a copy with its own time. If the
  // patient cannot be read, the rows are still added, without the personal fields.
  StudyRow base;
  base.present = true;
  if (q.exec() && q.next()) {
    base.fam = q.value(0).toString();
    base.name = q.value(1).toString();
    base.pname = q.value(2).toString();
    base.birth = q.value(3).toDate();
    base.gender = q.value(4).toInt();
  }
  base.pid = patient;
  base.comment = QStringLiteral("на сервере");
  std::vector<StudyRow> rows;
  // Walks the names backwards, so the rows appear in the reverse of the order they were delivered
  // in.
  for (auto it = names->rbegin(); it != names->rend(); ++it) {
    const auto when = centreNameTime(*it);
    if (!when) continue;  // a name that is no time cannot be opened
    StudyRow r = base;
    r.input = *when;
    rows.push_back(std::move(r));
  }
  m_model.appendRows(std::move(rows));
}

// Takes a study number, or with a number below 1 the selected row, which must then be one of the
// centre's. Depending on m_dinMode the study becomes the comparison or the current one. A study
// without an ECG is refused before any number is changed to it.
KatalogController::OpenResult KatalogController::openStudy(int number, int selectedRow) {
  db::Connection* c = work();
  if (!c) {
    fail(kNoCityArchive);
    return OpenResult::Failed;
  }
  if (number < 1) {
    const StudyRow* row = selectedRow >= 0 ? m_model.rowAt(selectedRow) : nullptr;
    if (!row) {
      fail(QStringLiteral("Номер пациента должен быть от 1 "));
      return OpenResult::Failed;
    }
    // A row of the centre's: its measurement comes into the database first.
    if (row->id > 0 || !row->input.isValid() || !m_context.loadCentreStudy) {
      fail(QStringLiteral("Номер пациента должен быть от 1 "));
      return OpenResult::Failed;
    }
    const QDateTime t = row->input;
    // The row keeps the study's time but not its name, so the name is built again from the time,
    // to the second.
    const std::string name =
        package::TimeId({t.date().year(), t.date().month(), t.date().day(), t.time().hour(), t.time().minute(),
                         t.time().second()});
    number = m_context.loadCentreStudy(name);
    if (number < 1) return OpenResult::Failed;
    // The opened study is now a local one: the list shows it as such.
    RefreshStudyList(m_mode);
  }
  // The count is 1 only if the study exists and has at least one ecg row. Both other cases end in
  // the same message.
  db::Query exists(c->newQuery(
      "SELECT COUNT(*) FROM study s WHERE s.id = :id AND EXISTS (SELECT 1 FROM ecg e WHERE e.study_id = s.id)"));
  exists.bind(QStringLiteral("id"), number);
  if (!exists.exec() || !exists.next()) {
    fail(exists.error());
    return OpenResult::Failed;
  }
  if (exists.value(0).toInt() == 0) {
    fail(kNotExisting);
    return OpenResult::Failed;
  }
  m_context.state.StudyNum = number;
  QString error;
  if (m_dinMode) {
    // The comparison study never takes the place of the study in work.
    m_mainStudyId = m_context.numbers.CurrentStudyID;
    TPacientInfo& r = m_context.comparison;
    r.PacientNum = static_cast<std::uint32_t>(number);
    if (r.AutoLoadInfo && !m_context.loader.LoadStudy(*c, r, number, m_context.ecg, &error)) {
      // Back to 0, so that a study whose load failed does not count as chosen for comparison.
      r.PacientNum = 0;
      fail(error);
      return OpenResult::Failed;
    }
    return OpenResult::ChosenForComparison;
  }
  TPacientInfo& r = m_context.current;
  r.PacientNum = static_cast<std::uint32_t>(number);
  if (r.AutoLoadInfo && !m_context.loader.LoadStudy(*c, r, number, m_context.ecg, &error)) {
    fail(error);
    return OpenResult::Failed;
  }
  // Set only after the load, so a failed load leaves CurrentStudyID on the earlier study. A
  // previous comparison is dropped as well.
  m_context.numbers.CurrentStudyID = number;
  m_mainStudyId = number;
  m_context.comparison.PacientNum = 0;
  if (m_context.setWorkMode) m_context.setWorkMode(7);
  return OpenResult::OpenedInWorkPlace;
}

// Comparison mode is tested first, so cancelling there neither ends the program nor changes the
// work mode. m_dinMode itself stays on until SetDynamicsSelectMode(false).
KatalogController::CancelResult KatalogController::cancel() {
  if (m_dinMode) {
    m_mainStudyId = m_context.numbers.CurrentStudyID;
    return CancelResult::ComparisonCancelled;
  }
  if (startedWithArchiveSwitch) {
    if (m_context.terminate) m_context.terminate();
    return CancelResult::Terminated;
  }
  if (m_context.setWorkMode) m_context.setWorkMode(0);
  return CancelResult::ToMenu;
}

// Updates the catalogue, the label and the conditions together, but does not run the query; the
// new findings take effect with the next refresh.
void KatalogController::findingsClicked(const FindingsMenuEntry& entry, const QString& parentCaption) {
  const FindingsChoice choice = ResultMenuClick(m_menu, entry, parentCaption);
  m_cat.SetCodeSet(choice.codes);
  m_findingsLabel = choice.label;
  m_conditions.findings = choice.condition;
}

// With a menu, the reset is a click on "все", so it takes the same path as a user's choice.
// Without one, the condition and the label are set directly.
void KatalogController::resetFindings() {
  if (const FindingsMenuEntry* all = resetEntry(m_menu)) {
    findingsClicked(*all, {});
  } else {
    m_conditions.findings = {};
    m_findingsLabel = QStringLiteral("Все");
  }
}

bool KatalogController::LoadFilterLists() {
  db::Connection* c = work();
  if (!c) return fail(kNoCityArchive);
  auto statement = [](std::size_t list) -> db::SqlText {
    if (list == 0) return "SELECT id, name FROM doctor WHERE id > 0 ORDER BY name";
    if (list == 1) return "SELECT id, name FROM area WHERE id > 0 ORDER BY name";
    return "SELECT id, name FROM otdel WHERE id > 0 ORDER BY name";
  };
  // The lists are built aside and moved in only when all three queries have succeeded, so a
  // failure leaves the earlier lists whole. Entry 0 of each is "-" with id 0, the choice of none.
  std::array<std::vector<PickEntry>, 3> lists;
  for (std::size_t i = 0; i < lists.size(); ++i) {
    lists[i].push_back({0, QStringLiteral("-")});
    db::Query q(c->newQuery(statement(i)));
    if (!q.exec()) return fail(q.error());
    while (q.next()) lists[i].push_back({q.value(0).toInt(), q.value(1).toString()});
  }
  m_pickLists = std::move(lists);
  return RefreshStudyList(0);
}

// An index outside the list, such as -1, is passed on with an empty name and id 0; referenceId
// then settles the id from the index, the shown text and the entry. Only the filter changes, the
// list is not fetched again.
void KatalogController::pickListChanged(PickList list, int entryIndex, const QString& shownText) {
  const std::vector<PickEntry>& entries = pickList(list);
  const bool listed = entryIndex >= 0 && entryIndex < static_cast<int>(entries.size());
  const PickEntry entry = listed ? entries[static_cast<std::size_t>(entryIndex)] : PickEntry{0, QString()};
  const int id = referenceId(entryIndex, shownText, entry.name, entry.id);
  TFilter& f = m_conditions.filter;
  (list == PickList::Doctor ? f.DoctorId : list == PickList::Area ? f.AreaId : f.OtdelId) = id;
}

// Switches the choice of a comparison study on or off. The query for it bypasses RefreshStudyList
// and leaves m_mode alone, so switching off brings back the list in its former mode. The archive
// rows are cleared either way.
bool KatalogController::SetDynamicsSelectMode(bool on) {
  m_archiveRows.clear();
  m_dinMode = on;
  if (!on) return RefreshStudyList(m_mode);
  db::Connection* c = work();
  if (!c) return fail(kNoCityArchive);
  // One filter whether or not the city archive answers: no refused study and
  // not the study already chosen.
  const int chosen = static_cast<int>(m_context.comparison.PacientNum);
  QString error;
  if (!m_model.showQuery(*c, dynamicsQuery(static_cast<int>(m_context.current.PacientNum), chosen), &error))
    return fail(error);
  updateCount();
  // Runs after the local list is in place, so a failed archive search returns false with the local
  // studies already shown.
  if (m_context.connections.copyTargetIsDistinct() && !searchCityArchive()) return false;
  return true;
}

// Finds the current patient in the city archive by name, gender and birth date, then collects
// those of the patient's studies that the work database does not hold. The ids of the two
// databases are unrelated, so patients are matched by personal data and studies by time.
bool KatalogController::searchCityArchive() {
  db::Connection* a = m_context.connections.cityArchive();
  const TPacientInfo& r = m_context.current;
  std::string fam, name, pname;
  TPacientInfo::SplitFIO(r.FIO(), fam, name, pname);
  int year = r.BirthYear2Digit();
  if (year >= 0 && year < 100) year = TPacientInfo::twoDigitCentury(year, m_context.currentYear());
  // A missing month or day becomes 1, because QDate is invalid with a 0 in it: year 1950 without
  // month and day gives the first of January.
  const QDate birth(year, std::max(1, r.BirthMonth()), std::max(1, r.BirthDayOfMonth()));
  // The query takes 0 for "Ж" and 1 otherwise, the reverse of EntryPreset::gender.
  const int gender = r.SexS() == "Ж" ? 0 : 1;
  // Surname and gender must be equal; the two comparison functions then judge the birth date and
  // the full name. Patients with only a birth year are compared by year, the rest by day, and a
  // NULL flag counts as 0. Of several matches the lowest id wins.
  db::Query find(a->newQuery(
      "SELECT FIRST 1 p.id FROM pacient p WHERE p.gender = :gender AND p.fam = :fam "
      "AND ((p.only_birth_year = 1 AND UDF_COMPAREYEARS(p.birth_date, :birth) > 0) "
      "OR (COALESCE(p.only_birth_year, 0) = 0 AND UDF_COMPAREDAYS(p.birth_date, :birth) > 0)) "
      "AND UDF_COMPAREFIO(p.fam, p.name, p.pname, :fam, :name, :pname) > 0 ORDER BY p.id"));
  find.bind("gender", gender).bind("fam", QString::fromStdString(fam)).bind("name", QString::fromStdString(name))
      .bind("pname", QString::fromStdString(pname)).bind("birth", birth);
  if (!find.exec()) return fail(find.error());
  // A patient unknown to the archive is a normal outcome: true, with no archive rows.
  if (!find.next()) return true;
  const int archivePatient = find.value(0).toInt();
  const QDateTime input(QDate(r.InputYear(), r.InputMonth(), r.InputDay()),
                        QTime(r.InputTime().value(InputTimeBlock::Hour), r.InputTime().value(InputTimeBlock::Minute),
                              r.InputTime().value(InputTimeBlock::Second)));
  // The time of the current study is excluded, so its own copy in the archive is not offered for
  // comparison with itself.
  db::Query studies(a->newQuery(
      "SELECT s.id, s.inputdatetime, s.comment, d.name AS doctor, ar.name AS area FROM study s "
      "LEFT JOIN doctor d ON d.id = s.doctor_id LEFT JOIN area ar ON ar.id = s.area_id "
      "WHERE s.pacient_id = :pid AND s.inputdatetime <> :input ORDER BY s.inputdatetime DESC, s.id"));
  studies.bind("pid", archivePatient).bind("input", input);
  if (!studies.exec()) return fail(studies.error());
  db::Connection* c = work();
  db::Query own(c->newQuery("SELECT pacient_id FROM study WHERE id = :id"));
  own.bind("id", static_cast<int>(r.PacientNum));
  if (!own.exec()) return fail(own.error());
  // If the current study has no row in the work database, the patient number held in numbers is
  // used instead.
  const int localPatient = own.next() ? own.value(0).toInt() : m_context.numbers.CurrentPacientID;
  while (studies.next()) {
    const QDateTime t = studies.value(1).toDateTime();
    db::Query local(c->newQuery("SELECT COUNT(*) FROM study WHERE pacient_id = :pid AND inputdatetime = :t"));
    local.bind("pid", localPatient).bind("t", t);
    if (!local.exec() || !local.next()) return fail(local.error());
    // A study of this patient with the same time is already in the work database, so the archive's
    // copy is left out.
    if (local.value(0).toInt() > 0) continue;
    TArchiveStudyRow row;
    row.id = studies.value(0).toInt();
    row.name = QString::fromStdString(fam + " " + name + " " + pname).left(46);
    row.input = t;
    row.birthYear = year;
    row.sex = QString::fromStdString(r.SexS()).toUpper();
    row.comment = studies.value(2).toString();
    row.doctor = studies.value(3).toString();
    row.area = studies.value(4).toString();
    m_archiveRows.push_back(row);
  }
  return true;
}

// Loads the comparison straight from the archive, without asking AutoLoadInfo. PacientNum then
// holds an id of the archive, not of the work database, and StudyNum is left untouched. A failed
// load sets it back to 0.
bool KatalogController::chooseArchiveStudy(int archiveStudyId) {
  db::Connection* a = m_context.connections.cityArchive();
  if (!a) return fail(kNoCityArchive);
  TPacientInfo& r = m_context.comparison;
  r.PacientNum = static_cast<std::uint32_t>(archiveStudyId);
  QString error;
  if (!m_context.loader.LoadStudy(*a, r, archiveStudyId, m_context.ecg, &error)) {
    r.PacientNum = 0;
    return fail(error);
  }
  return true;
}

// Loads the patient's study before the current one as the comparison. It returns false without a
// message when the current study has no row or nothing earlier exists, and with a message when a
// query or the load fails.
bool KatalogController::LoadPreviousStudy() {
  db::Connection* c = work();
  if (!c) return fail(kNoCityArchive);
  const int id = static_cast<int>(m_context.current.PacientNum);
  db::Query own(c->newQuery("SELECT pacient_id, inputdatetime FROM study WHERE id = :id"));
  own.bind("id", id);
  if (!own.exec()) return fail(own.error());
  if (!own.next()) return false;
  // The newest among the strictly earlier studies: with studies at 8, 9 and 11 o'clock and the
  // last one current, the 9 o'clock study is found.
  db::Query prev(c->newQuery(
      "SELECT FIRST 1 id FROM study WHERE id <> :id AND pacient_id = :pid AND inputdatetime < :t "
      "ORDER BY inputdatetime DESC"));
  prev.bind("id", id).bind("pid", own.value(0)).bind("t", own.value(1));
  if (!prev.exec()) return fail(prev.error());
  if (!prev.next()) return false;
  const int n = prev.value(0).toInt();
  // StudyNum moves to the earlier study while CurrentStudyID and the current record stay, so the
  // study in work does not change.
  m_context.state.StudyNum = n;
  m_prevStudyId = n;
  TPacientInfo& r = m_context.comparison;
  r.PacientNum = static_cast<std::uint32_t>(n);
  QString error;
  if (r.AutoLoadInfo && !m_context.loader.LoadStudy(*c, r, n, m_context.ecg, &error)) return fail(error);
  return true;
}

}  // namespace talvesk::archive
