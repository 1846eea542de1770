// The cardiographs' save without a database: the record check, the ECG row
// of a downloaded recording, the answers to duplicates within one save, and
// the walk over the entries against a recording store.

#include <gtest/gtest.h>

#include "devices/CardiographSave.h"
#include "devices/ChannelConversion.h"

namespace talvesk::devices {
namespace {

// The entry owns its record through a unique_ptr, so it can be moved but not copied; the tests
// push temporaries for that reason.
FerunEntry entry(const std::string& fio, bool checked = true) {
  FerunEntry e;
  e.record = std::make_unique<TPacientInfo>();
  e.record->setFIO(fio);
  e.checked = checked;
  e.sampleCount = 2500;
  return e;
}

TEST(CardiographSaveTest, TheRecordCheckTakesTheFirstCheckedRecordWithoutAName) {
  std::vector<FerunEntry> entries;
  entries.push_back(entry("<нет имени>", false));  // unchecked: not tested
  entries.push_back(entry("ИВАНОВ ИВАН"));
  entries.push_back(entry("<нет имени>"));
  entries.push_back(entry(""));
  RecordCheck c = CheckSelectedRecords(entries);
  EXPECT_EQ(c.kind, RecordCheck::Refused);
  // The position counts from 0 over all entries, unchecked ones included: entry 0 is skipped,
  // entry 1 has a name, entry 2 holds the placeholder. The empty name at 3 would be refused as
  // well but is not reached.
  EXPECT_EQ(c.position, 2);
  EXPECT_EQ(c.message, "Не введены ФИО пациента!");
  // Clearing the marks leaves the nameless entries in the vector, which shows that the verdict
  // depends on the checked ones alone.
  entries[2].checked = entries[3].checked = false;
  EXPECT_EQ(CheckSelectedRecords(entries).kind, RecordCheck::Passed);
  entries[1].checked = false;
  EXPECT_EQ(CheckSelectedRecords(entries).kind, RecordCheck::NothingChecked);
}

TEST(CardiographSaveTest, TheEcgRowOfEachLengthClass) {
  struct Case {
    std::uint16_t samples;
    int type, seconds, bytes;
  } const cases[] = {{1250, 13, 5, 14070}, {1251, 0, 10, 28130}, {2500, 0, 10, 28130}, {0, 13, 5, 14070}};
  // A ramp in every lead, so each packed area differs.
  RecordImageArea image;
  // Leads are numbered from 1. Lead 1 runs from 10 to 59 and lead 12 from 120 to 169, so a part
  // taken from the wrong lead does not match.
  for (int l = 1; l <= 12; ++l)
    for (int i = 0; i < kConvertedSamples; ++i)
      image.WorkSamplesCopy.lead(l)[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(l * 10 + i % 50);
  image.Extra[RecordImageArea::kLeadCountInExtra] = 12;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.samples);
    TPacientInfo record;
    ASSERT_TRUE(LoadConverted(record, image));
    store::EcgRow row;
    std::string error;
    const QDateTime at(QDate(2025, 1, 2), QTime(3, 4, 5));
    ASSERT_TRUE(cardiographEcgRow(record, c.samples, at, &row, &error)) << error;
    EXPECT_EQ(row.type, c.type);
    EXPECT_EQ(row.lenghtSec, c.seconds);
    EXPECT_EQ(row.ecgData.size(), c.bytes);
    EXPECT_EQ(row.inputDateTime, at);
    EXPECT_EQ(row.leads, QByteArray("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c", 12));
    EXPECT_EQ(row.frequency, 250);
    // Each stored lead's part is the start of its packed area.
    std::array<std::uint8_t, kPackedBytes> packed{};
    record.GetPackedECG(packed);
    // 1407 or 2813 bytes. The parts lie back to back in the row, but in the packed buffer each
    // lead starts kPackedLeadBytes after the one before, so the two offsets must be computed
    // separately.
    const int per = c.bytes / 10;
    for (int lead = 0; lead < 10; ++lead)
      EXPECT_EQ(row.ecgData.mid(lead * per, per),
                QByteArray(reinterpret_cast<const char*>(packed.data()) + lead * kPackedLeadBytes, per))
          << "lead " << lead;
  }
}

TEST(CardiographSaveTest, AnswersForAllHoldForTheRestOfTheSave) {
  using C = DuplicateChoice;
  using A = DuplicateAction;
  struct Case {
    const char* name;
    std::vector<C> given;
    std::vector<A> actions;  // at four duplicates in a row
    // How often the question was really put. An answer for all is remembered, so the count stops
    // there; Abort is not, and four duplicates ask four times.
    int asked;
  } const cases[] = {
      {"replace all", {C::ReplaceAll}, {A::Replace, A::Replace, A::Replace, A::Replace}, 1},
      {"skip all", {C::SkipAll}, {A::Skip, A::Skip, A::Skip, A::Skip}, 1},
      {"each asked", {C::Replace, C::Skip, C::Replace, C::Skip}, {A::Replace, A::Skip, A::Replace, A::Skip}, 4},
      {"then all", {C::Skip, C::ReplaceAll}, {A::Skip, A::Replace, A::Replace, A::Replace}, 2},
      {"abort", {C::Abort}, {A::Abort, A::Abort, A::Abort, A::Abort}, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::size_t next = 0;
    // Answers Abort once the script runs out, so an unexpected extra question changes both the
    // actions and the count.
    DuplicateAnswers answers([&] { return next < c.given.size() ? c.given[next++] : C::Abort; });
    std::vector<A> got;
    for (int i = 0; i < 4; ++i) got.push_back(answers.next());
    EXPECT_EQ(got, c.actions);
    EXPECT_EQ(answers.asked(), c.asked);
  }
  // With no question function given, a duplicate yields Abort; calling an empty std::function
  // would throw.
  DuplicateAnswers none({});
  EXPECT_EQ(none.next(), DuplicateAction::Abort);
}

class RecordingStore : public IDownloadedStudyStore {
 public:
  std::vector<std::string> stored;
  std::vector<std::uint16_t> samples;
  // Outcome by patient name; a name that is not listed is stored normally.
  std::map<std::string, Result> results;
  Result store(TPacientInfo& record, std::uint16_t sampleCount, const std::function<DuplicateAction()>&, int* id,
               std::string* error) override {
    // Noted before the outcome is looked up, so a refused record appears in the list as well. The
    // id depends on the length of this list and starts at 101.
    stored.push_back(record.FIO());
    samples.push_back(sampleCount);
    *id = 100 + static_cast<int>(stored.size());
    const auto r = results.find(record.FIO());
    if (r == results.end()) return Result::Stored;
    *error = "refused";
    return r->second;
  }
};

TEST(CardiographSaveTest, TheSaveWalksTheCheckedReadEntriesInOrder) {
  std::vector<FerunEntry> entries;
  entries.push_back(entry("А"));
  entries.push_back(entry("Б", false));
  entries.push_back(entry("В"));
  entries.back().failed = true;  // no samples: never stored
  entries.push_back(entry("Г"));
  entries.back().sampleCount = 1250;
  entries.push_back(entry("Д"));
  RecordingStore store;
  SaveOutcome out = SaveSelectedEcgs(entries, store, {});
  EXPECT_EQ(out.kind, SaveOutcome::Saved);
  EXPECT_EQ(store.stored, (std::vector<std::string>{"А", "Г", "Д"}));
  EXPECT_EQ(store.samples, (std::vector<std::uint16_t>{2500, 1250, 2500}));
  // The ids follow the calls to the store, not the positions of the entries, so the two skipped
  // entries leave no gap.
  EXPECT_EQ(out.studyIds, (std::vector<int>{101, 102, 103}));

  // Both outcomes end the walk at the fourth entry: the first stays stored, the last is never
  // offered, and the store's error text is passed on even for an abort. The same entries are saved
  // again here, so a save must leave their records and marks intact.
  for (auto [result, kind] : {std::pair{IDownloadedStudyStore::Result::Failed, SaveOutcome::Failed},
                              std::pair{IDownloadedStudyStore::Result::Aborted, SaveOutcome::Aborted}}) {
    RecordingStore stopping;
    stopping.results["Г"] = result;
    out = SaveSelectedEcgs(entries, stopping, {});
    EXPECT_EQ(out.kind, kind);
    EXPECT_EQ(stopping.stored, (std::vector<std::string>{"А", "Г"}));  // nothing after it
    EXPECT_EQ(out.error, "refused");
  }

  for (FerunEntry& e : entries) e.checked = false;
  RecordingStore untouched;
  EXPECT_EQ(SaveSelectedEcgs(entries, untouched, {}).kind, SaveOutcome::NothingChecked);
  EXPECT_TRUE(untouched.stored.empty());
}

}  // namespace
}  // namespace talvesk::devices
