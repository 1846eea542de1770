/*
 * Runs batch conclusions over stored studies in a temporary database and checks the report, the
 * .dta result file and the refusals. A run concludes a range of study ids, writes their codes to a
 * new file and reports the differences from an earlier one. The fixture supplies the empty file z
 * as a starting point, and later runs build on each other's output: z, a, b, c. The measurements
 * stay fixed, so changed lines follow from the knowledge base passed in.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "ConclusionFixtures.h"
#include "DatabaseTestSupport.h"
#include "analysis/ResultsRecord.h"
#include "conclusion/series/ConclusionBatch.h"

namespace talvesk::conclusion {
namespace {

constexpr double kNow = 45356.5;

// Binary mode and istreambuf_iterator keep line ends and whitespace intact. A file that cannot be
// opened gives an empty vector.
std::vector<std::uint8_t> fileBytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Five stored studies of one patient whose measurements differ only in the
// heart rate: 70, 92, 96, 120 and 60 per minute, then a study whose stored
// measurements are missing and one whose record is cut short.
class ConclusionBatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const int patient = test::addPatient(db(), QStringLiteral("СЕРОВ"));
    for (float rate : {70.f, 92.f, 96.f, 120.f, 60.f}) {
      auto wa = test::measuredWorkArea(tmp.path());
      test::setNormalEcg(*wa);
      wa->TC(0, 31) = rate;
      const auto bytes = analysis::serializeResults(analysis::currentResults(*wa));
      // The remainder keeps the minute valid: 92 gives 10:32 and 96 gives 10:36, but 120 and 60
      // both give 10:00. Studies are therefore told apart by their place in ids, not by time.
      ids.push_back(test::addStudy(db(), patient, QDateTime(QDate(2024, 3, 5), QTime(10, static_cast<int>(rate) % 60)),
                                   {{"tpr", QByteArray(reinterpret_cast<const char*>(bytes.data()), bytes.size())}}));
    }
    ids.push_back(test::addStudy(db(), patient));                                      // no tpr
    ids.push_back(test::addStudy(db(), patient, QDateTime(QDate(2024, 3, 6), QTime(9, 0)),
                                 {{"tpr", QByteArray(100, '\x01')}}));                 // cut short
    // The range 1..0 contains no ids, so the first run has an earlier file to open but no records
    // in it to compare with.
    ASSERT_TRUE(writeBatchResultFile(tmp.path() / "z.dta", BatchResultFile::empty(kNow, 1, 0), nullptr));
  }
  db::Connection& db() { return base.db(); }

  ConclusionBatch::Outcome runWith(const KnowledgeBase& kb, const std::string& earlier, const std::string& name) {
    ConclusionEngine engine(kb);
    ConclusionInputs inputs;
    // ids.back() is the highest id a request may name. The batch outlives engine and inputs, which
    // end with this call; afterwards the tests read only its report.
    batch = std::make_unique<ConclusionBatch>(db(), kb, tmp.path(), ids.back(), storedResultsAnalysis(db(), engine, inputs));
    return batch->run({earlier, name, std::to_string(ids.front()), std::to_string(ids.back())}, kNow);
  }
  std::vector<std::string> body() const {
    const auto& r = batch->report();
    return {r.begin() + 1, r.end()};
  }

  test::TempDir tmp;
  test::TemplateCopy base;
  std::vector<int> ids;
  // Declared last and so destroyed first, while the database and directory still exist.
  std::unique_ptr<ConclusionBatch> batch;
};

TEST_F(ConclusionBatchTest, OneChangedThresholdReportsExactlyTheAffectedStudies) {
  const auto snapshot = test::dataSnapshot(db());
  ASSERT_TRUE(runWith(test::authoredKnowledgeBase(), "z", "a").ran);
  // The sinus tachycardia threshold raised from 90 to 100 per minute.
  KnowledgeBase raised = test::authoredKnowledgeBase();
  // These two assertions stop the test if entry 0 is no longer the rate rule. Parameter 31 is the
  // value the fixture sets through TC(0, 31).
  ASSERT_EQ(raised.params[0].param, 31);
  ASSERT_EQ(raised.params[0].threshold, 90.f);
  raised.params[0].threshold = 100;
  ASSERT_TRUE(runWith(raised, "a", "b").ran);
  // Rates 92 and 96 lie between the two thresholds, so they lose the statement. 120 exceeds both
  // and 70 and 60 exceed neither, so those three studies give no line.
  const std::string lost = " ---  Син.тахик.";
  EXPECT_EQ(body(), (std::vector<std::string>{std::to_string(ids[1]) + lost, std::to_string(ids[2]) + lost,
                                              std::to_string(ids[5]) + " пропущено: Поле tpr содержит 0 байт вместо 2824",
                                              std::to_string(ids[6]) + " пропущено: Поле tpr содержит 100 байт вместо 2824"}));
  EXPECT_EQ(batch->report()[0].find("    Вер."), 0u);
  EXPECT_NE(batch->report()[0].find("    файл b   ср. с a  " + std::to_string(ids.front()) + "-" + std::to_string(ids.back())),
            std::string::npos);
  // Back to the authored rule: the same studies gain it again.
  ASSERT_TRUE(runWith(test::authoredKnowledgeBase(), "b", "c").ran);
  EXPECT_EQ(body()[0], std::to_string(ids[1]) + "   +++  Син.тахик.");
  EXPECT_EQ(body()[1], std::to_string(ids[2]) + "   +++  Син.тахик.");
  // Nothing in the database changed during the runs.
  EXPECT_EQ(test::dataSnapshot(db()), snapshot);
}

TEST_F(ConclusionBatchTest, ResultFileIsByteExact) {
  ASSERT_TRUE(runWith(test::authoredKnowledgeBase(), "z", "a").ran);
  const auto bytes = fileBytes(tmp.path() / "a.dta");
  ASSERT_EQ(bytes.size(), kBatchHeaderSize + kBatchRecordSize * static_cast<std::size_t>(ids.back() - ids.front() + 1));
  // Header: the creation time as a little-endian double, then the range.
  const std::uint64_t t = std::bit_cast<std::uint64_t>(kNow);
  // Byte i is taken from bits 8i to 8i + 7 of the integer, so the expected order does not depend
  // on the host.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(bytes[static_cast<std::size_t>(i)], static_cast<std::uint8_t>(t >> (8 * i)));
  auto at32 = [&](std::size_t o) { return bytes[o] | bytes[o + 1] << 8 | bytes[o + 2] << 16 | bytes[o + 3] << 24; };
  EXPECT_EQ(at32(8), ids.front());
  EXPECT_EQ(at32(12), ids.back());
  // The study at 120/min: grade 4, sinus tachycardia (34), the normal axis (9)
  // and the long QT of the rate-corrected limit (39).
  const std::size_t r = kBatchHeaderSize + kBatchRecordSize * static_cast<std::size_t>(ids[3] - ids.front());
  EXPECT_EQ(at32(r), ids[3]);
  const std::vector<std::uint8_t> codes(bytes.begin() + static_cast<long>(r) + 4, bytes.begin() + static_cast<long>(r) + 26);
  EXPECT_EQ(codes, (std::vector<std::uint8_t>{4, 34, 9, 39, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  // The skipped studies keep zero records with their ids.
  const std::size_t s = kBatchHeaderSize + kBatchRecordSize * static_cast<std::size_t>(ids[5] - ids.front());
  EXPECT_EQ(at32(s), ids[5]);
  EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + static_cast<long>(s) + 4, bytes.begin() + static_cast<long>(s) + 26),
            std::vector<std::uint8_t>(22, 0));
  // Decoding gives the same file back.
  const auto decoded = decodeBatchResultFile(bytes, nullptr);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(encodeBatchResultFile(*decoded), bytes);
}

TEST_F(ConclusionBatchTest, BadRequestsStopBeforeAnyFileIsWritten) {
  struct Case {
    BatchRequest request;
    std::string message;
    ConclusionBatch::Field focus;
  };
  const std::string last = std::to_string(ids.back());
  // Each request breaks one rule. 2x must not pass as 2, and a range fails when it is reversed,
  // starts below 1 or ends past the highest id. Range errors put the focus on First, even where
  // only the last id is too large.
  const std::vector<Case> cases = {
      {{"nothing", "n", "1", "2"}, " нет файла nothing", ConclusionBatch::Field::Earlier},
      {{"z", "n", "x1", "2"}, " не число x1", ConclusionBatch::Field::First},
      {{"z", "n", "1", "2x"}, " не число 2x", ConclusionBatch::Field::Last},
      {{"z", "n", "3", "2"}, " диапазон 1.." + last, ConclusionBatch::Field::First},
      {{"z", "n", "0", "2"}, " диапазон 1.." + last, ConclusionBatch::Field::First},
      {{"z", "n", "1", std::to_string(ids.back() + 1)}, " диапазон 1.." + last, ConclusionBatch::Field::First},
  };
  KnowledgeBase kb = test::authoredKnowledgeBase();
  ConclusionEngine engine(kb);
  ConclusionInputs inputs;
  ConclusionBatch b(db(), kb, tmp.path(), ids.back(), storedResultsAnalysis(db(), engine, inputs));
  for (const auto& c : cases) {
    const auto outcome = b.run(c.request, kNow);
    EXPECT_FALSE(outcome.ran);
    EXPECT_EQ(outcome.message, c.message);
    EXPECT_EQ(outcome.focus, c.focus);
    EXPECT_FALSE(std::filesystem::exists(tmp.path() / "n.dta")) << c.message;
  }
}

TEST_F(ConclusionBatchTest, EarlierFileThatDoesNotHoldTogetherIsRefused) {
  // The temporary stream closes at the end of this statement, so the 20 bytes are written out
  // before run opens the file. The file exists and the range 1..2 is valid, which leaves its
  // content as the reason for refusal.
  std::ofstream(tmp.path() / "short.dta", std::ios::binary) << std::string(20, '\0');
  KnowledgeBase kb = test::authoredKnowledgeBase();
  ConclusionEngine engine(kb);
  ConclusionInputs inputs;
  ConclusionBatch b(db(), kb, tmp.path(), ids.back(), storedResultsAnalysis(db(), engine, inputs));
  const auto outcome = b.run({"short", "n", "1", "2"}, kNow);
  EXPECT_FALSE(outcome.ran);
  EXPECT_EQ(outcome.focus, ConclusionBatch::Field::Earlier);
  EXPECT_FALSE(std::filesystem::exists(tmp.path() / "n.dta"));
}

TEST(ComparisonCodes, IgnoredSetIsFixed) {
  for (int code = 1; code <= 115; ++code) {
    // Checking 1 to 115 one by one catches an added code as well as a dropped one. Ignored codes
    // are still stored: 9 is in the file record of the study at 120 per minute.
    const bool ignored = code == 4 || code == 7 || code == 8 || code == 9 || code == 17 || code == 22 || code == 38 ||
                         code == 42 || code == 73 || code == 102;
    EXPECT_EQ(isIgnoredInComparison(code), ignored) << code;
  }
}

}  // namespace
}  // namespace talvesk::conclusion
