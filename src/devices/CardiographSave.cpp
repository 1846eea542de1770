/*
 * Turns checked downloads into stored studies. SaveSelectedEcgs first runs CheckSelectedRecords
 * over the whole list, then hands the records one by one to the store, which gets its answers
 * about duplicates from one DuplicateAnswers object shared by the run. Both walks skip entries by
 * the same condition, and the two must stay alike. cardiographEcgRow stands apart from the walk
 * and builds an ECG row from a record's packed leads.
 */
#include "devices/CardiographSave.h"

#include <array>

#include "database/store/RecordPacking.h"

namespace talvesk::devices {

namespace {

constexpr std::uint16_t kShortClassSamples = 1250;  // 5 s at 250 Hz, still the short class
// One sign bit per sample needs 1,250 / 8 = 156.25, so 157 bytes, and each step takes one byte.
constexpr int kShortLeadBytes = 1407;                // 157 sign bytes and 1,250 steps

}  // namespace

RecordCheck CheckSelectedRecords(const std::vector<FerunEntry>& entries) {
  RecordCheck out;
  for (std::size_t p = 0; p < entries.size(); ++p) {
    const FerunEntry& e = entries[p];
    if (!e.checked || e.failed || !e.record) continue;
    const TPacientInfo& r = *e.record;
    const std::string fio = r.FIO();
    out.position = static_cast<int>(p);
    // Set ahead of the tests so that each early return carries it; a record that gets through them
    // turns it to Passed at the end of the round.
    out.kind = RecordCheck::Refused;
    // The day and month are tested as the unsigned 16-bit fields they are.
    const auto day = static_cast<std::uint16_t>(r.BirthDayOfMonth());
    const auto month = static_cast<std::uint16_t>(r.BirthMonth());
    if (fio.empty() || fio.front() == '<') {
      out.message = "Не введены ФИО пациента!";
      out.field = EntryField::FIO;
      return out;
    }
    if (day < 1 || day > 31) {
      out.message = "Не введена дата рождения пациента!";
      out.field = EntryField::BirthDay;
      return out;
    }
    if (month < 1 || month > 12) {
      out.message = "Не введен месяц рождения пациента!";
      out.field = EntryField::BirthMonth;
      return out;
    }
    out.kind = RecordCheck::Passed;
  }
  if (out.kind != RecordCheck::Passed) out = RecordCheck{};
  out.position = -1;
  return out;
}

bool cardiographEcgRow(TPacientInfo& record, std::uint16_t sampleCount, const QDateTime& savedAt, store::EcgRow* row,
                       std::string* error) {
  if (!store::PackECG(record, error)) return false;
  std::array<std::uint8_t, kPackedBytes> packed{};
  record.GetPackedECG(packed);
  const bool shortClass = sampleCount <= kShortClassSamples;
  const int perLead = shortClass ? kShortLeadBytes : kPackedLeadBytes;
  store::EcgRow r;
  r.type = shortClass ? 13 : 0;
  r.inputDateTime = savedAt;
  r.leadsCount = 12;
  r.strok = 12;
  r.leads.resize(12);
  for (int k = 0; k < 12; ++k) r.leads[k] = static_cast<char>(k + 1);
  r.lenghtSec = shortClass ? 5 : 10;
  r.frequency = 250;
  r.electrodesControl = 0;
  r.neb = 0;
  r.qrsCount = 0;
  // Leads lie a full kPackedLeadBytes apart in the packed buffer even for the short class: lead 2
  // starts at 2 x 2,813 = 5,626, and perLead only decides how many bytes are taken from there.
  for (int lead = 0; lead < kPackedLeadCount; ++lead)
    r.ecgData.append(reinterpret_cast<const char*>(packed.data()) + static_cast<std::ptrdiff_t>(lead) * kPackedLeadBytes,
                     perLead);
  *row = std::move(r);
  return true;
}

DuplicateAction DuplicateAnswers::next() {
  // An answer for all is returned from then on without a question or a count in asked(); Replace,
  // Skip and Abort hold for one call.
  if (m_forAll) return m_all;
  ++m_asked;
  // No dialog to ask is an abort: nothing is replaced or left unasked.
  const DuplicateChoice c = m_ask ? m_ask() : DuplicateChoice::Abort;
  switch (c) {
    case DuplicateChoice::Replace:
      return DuplicateAction::Replace;
    case DuplicateChoice::ReplaceAll:
      m_forAll = true;
      m_all = DuplicateAction::Replace;
      return m_all;
    case DuplicateChoice::Skip:
      return DuplicateAction::Skip;
    case DuplicateChoice::SkipAll:
      m_forAll = true;
      m_all = DuplicateAction::Skip;
      return m_all;
    case DuplicateChoice::Abort:
      break;
  }
  return DuplicateAction::Abort;
}

SaveOutcome SaveSelectedEcgs(std::vector<FerunEntry>& entries, IDownloadedStudyStore& store,
                             const std::function<DuplicateChoice()>& askDuplicate) {
  SaveOutcome out;
  out.check = CheckSelectedRecords(entries);
  if (out.check.kind == RecordCheck::NothingChecked) return out;
  if (out.check.kind == RecordCheck::Refused) {
    out.kind = SaveOutcome::Refused;
    return out;
  }
  DuplicateAnswers answers(askDuplicate);
  const std::function<DuplicateAction()> duplicate = [&answers] { return answers.next(); };
  for (FerunEntry& e : entries) {
    if (!e.checked || e.failed || !e.record) continue;
    int id = 0;
    const IDownloadedStudyStore::Result r = store.store(*e.record, e.sampleCount, duplicate, &id, &out.error);
    // Taken before the result is looked at, so a study that got an id is listed even when its
    // store aborted or failed.
    if (id > 0) out.studyIds.push_back(id);
    if (r == IDownloadedStudyStore::Result::Failed) {
      out.kind = SaveOutcome::Failed;
      return out;
    }
    if (r == IDownloadedStudyStore::Result::Aborted) {
      out.kind = SaveOutcome::Aborted;
      return out;
    }
  }
  out.kind = SaveOutcome::Saved;
  return out;
}

}  // namespace talvesk::devices
