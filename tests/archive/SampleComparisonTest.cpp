// The sample comparison of two stored studies written to text.txt.

#include <gtest/gtest.h>

#include "ArchiveFixture.h"
#include "archive/SampleComparison.h"
#include "core/CodePage.h"

namespace talvesk::archive {
namespace {

// Twelve leads of 10 s at 250 a second with the fixture's samples, but for
// the given (lead, sample from 1, value) changes.
QByteArray packedWith(std::initializer_list<std::tuple<int, int, int>> changes) {
  TW12ECGObj ecg;
  EXPECT_TRUE(ecg.SetECGFormat(12, 10, 250));
  for (std::size_t ch = 0; ch < 12; ++ch)
    for (std::size_t i = 0; i < ecg.UnPackedECG[ch].size(); ++i)
      ecg.UnPackedECG[ch][i] = test::fixtureSample(static_cast<int>(ch) + 1, static_cast<int>(i) + 1);
  for (auto [lead, sample, value] : changes)
    ecg.UnPackedECG[static_cast<std::size_t>(lead - 1)][static_cast<std::size_t>(sample - 1)] =
        static_cast<std::int16_t>(value);
  ecg.PackPending = true;
  std::vector<std::uint8_t> out;
  EXPECT_GT(ecg.WritePacked(out), 0u);
  return QByteArray(reinterpret_cast<const char*>(out.data()), static_cast<qsizetype>(out.size()));
}

std::string leadLines(const std::map<int, std::string>& samples) {
  const char* names[] = {"I", "II", "III", "AVR", "AVL", "AVF", "V1", "V2", "V3", "V4", "V5", "V6"};
  std::string s;
  for (int l = 1; l <= 12; ++l) {
    s += cp::utf8ToCp1251("Отведение ") + names[l - 1] + "\r\n";
    if (auto it = samples.find(l); it != samples.end()) s += it->second;
  }
  return s;
}

TEST(SampleComparison, TextTxtListsEveryDifferingSampleByLead) {
  test::ArchiveDb w;
  const int p = test::addPatient(w.c(), "ИВАНОВ");
  auto study = [&](const QByteArray& ecg, int minute) {
    const int s = test::addStudy(w.c(), p, QDateTime(QDate(2024, 3, 5), QTime(10, minute)));
    test::addEcgRow(w.c(), s, 0, 12, 10, 250, {{"ECGDATA", ecg}});
    return s;
  };
  const int a = study(packedWith({}), 1);
  const int same = study(packedWith({}), 2);
  // Two samples of the chest leads, which stand as stored (the limb leads
  // beyond I and II are worked out from those two).
  const int v2 = test::fixtureSample(8, 7), v6 = test::fixtureSample(12, 2500);
  const int changed = study(packedWith({{8, 7, v2 + 5}, {12, 2500, v6 - 3}}), 3);
  struct Case {
    int b;
    std::map<int, std::string> lines;
  } cases[] = {
      {same, {}},
      {a, {}},
      {changed,
       {{8, "7     " + std::to_string(v2) + "     " + std::to_string(v2 + 5) + "\r\n"},
        {12, "2500     " + std::to_string(v6) + "     " + std::to_string(v6 - 3) + "\r\n"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.b);
    QString error;
    ASSERT_TRUE(CompareStudySamples(w.c(), a, c.b, w.data.path(), &error)) << error.toStdString();
    const std::string expected =
        cp::utf8ToCp1251("Отличия ") + std::to_string(a) + "   " + std::to_string(c.b) + "\r\n" + leadLines(c.lines);
    EXPECT_EQ(test::readFile(w.data.path() / "text.txt"), expected);
  }
  // The loads leave the data folder without long-lead work folders of their own.
  EXPECT_FALSE(std::filesystem::exists(w.data.path() / "LongLeads"));
}

TEST(SampleComparison, AStudyThatCannotBeLoadedWritesNothing) {
  test::ArchiveDb w;
  QString error;
  EXPECT_FALSE(CompareStudySamples(w.c(), 5, 6, w.data.path(), &error));
  EXPECT_FALSE(error.isEmpty());
  EXPECT_FALSE(std::filesystem::exists(w.data.path() / "text.txt"));
}

}  // namespace
}  // namespace talvesk::archive
