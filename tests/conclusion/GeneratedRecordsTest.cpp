#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>

#include "ConclusionFixtures.h"
#include "analysis/MeasurementDriver.h"
#include "conclusion/Conclusion.h"
#include "core/Paths.h"

namespace talvesk::conclusion {
namespace {

// Generated ECGs measured with the program's own stages and concluded from
// the authored rule set, one after another in one work area.
class GeneratedRecords : public ::testing::Test {
 protected:
  void SetUp() override {
    paths::overrideProgramDir(tmp.path());
    wa->DataPath = tmp.path();
  }
  void TearDown() override { paths::overrideProgramDir({}); }
  std::vector<std::string> conclude(analysis::AnalysisRecord& record) {
    analysis::AnalyseStudy(*wa, record, nullptr, stages);
    return test::zaklLines(tmp.path());
  }
  static bool anyStartsWith(const std::vector<std::string>& lines, const std::string& prefix) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
  }
  test::TempDir tmp;
  ConclusionEngine engine{test::authoredKnowledgeBase()};
  const ConclusionInputs inputs;
  const analysis::AnalysisStages stages = stagesWithConclusion(engine, inputs);
  std::unique_ptr<analysis::WorkArea> wa = analysis::makeWorkArea();
};

// Generated ECGs with a known finding, measured with the program's own stages
// and concluded from the authored rule set. The finding's statement rests on
// the rhythm and whole-ECG tables that stage 4 writes, so the test waits for
// that stage; until then the same findings are checked on tables set directly
// (Conclusion.KnownFindingsAreNamed).
TEST_F(GeneratedRecords, FindingsAreNamedThroughTheWholeMeasurement) {
  if (!analysis::defaultStages().AnalyseRhythm) GTEST_SKIP() << "stage 4 (rhythm analysis) is not built yet";
  struct Case {
    const char* finding;
    std::function<void(test::SyntheticEcgSpec&)> shape;
    std::string linePrefix;  // "" for the normal record: none of the others
  };
  auto scale = [](test::SyntheticEcgSpec& s, double f) {
    for (auto& lead : s.normal.leads) {
      lead.p.amplitude = static_cast<int>(lead.p.amplitude * f);
      lead.t.amplitude = static_cast<int>(lead.t.amplitude * f);
      for (auto& n : lead.qrs) n.amplitude = static_cast<int>(n.amplitude * f);
    }
  };
  const Case cases[] = {
      {"normal", [](test::SyntheticEcgSpec&) {}, ""},
      {"sinus tachycardia", [](test::SyntheticEcgSpec& s) { s.rr = {140}; }, "-Синусовая тахикардия"},
      {"sinus bradycardia", [](test::SyntheticEcgSpec& s) { s.rr = {340}; }, "-Синусовая брадикардия"},
      {"first-degree AV block",
       [](test::SyntheticEcgSpec& s) {
         s.rr = {250};
         for (auto& lead : s.normal.leads) {
           lead.p.onset -= 20;
           lead.p.peak -= 20;
           lead.p.end -= 20;
         }
       },
       "-AV-блокада I степени"},
      // Flutter at 300 per minute with the common 2:1 conduction, waves of
      // 0.4 mV in II; of each pair of waves one tops at the QRS onset, the
      // other at the start of the T wave.
      {"atrial flutter",
       [](test::SyntheticEcgSpec& s) {
         s.rr = {100};
         s.firstQrsOnset = 150;
         s.flutterPeriod = 50;
         s.flutterAmplitude = 40;
       },
       "-Трепетание предсердий"},
      {"left axis deviation",
       [](test::SyntheticEcgSpec& s) { s.normal.leads[1].qrs = {{0, 0}, {4, 20}, {10, 30}, {16, -90}, {22, 0}}; },
       "-Резкое отклонение ЭОС влево"},
      {"low voltage", [&](test::SyntheticEcgSpec& s) { scale(s, 0.3); }, "-Низкий вольтаж QRS"},
      // QRS 128 ms: rsR' in V1, a broad slurred S in I, V5 and V6.
      {"complete RBBB",
       [](test::SyntheticEcgSpec& s) {
         auto& l = s.normal.leads;
         l[0].qrs = {{0, 0}, {3, -5}, {9, 70}, {15, -35}, {26, -25}, {32, 0}};
         l[1].qrs = {{0, 0}, {3, -8}, {9, 110}, {15, -25}, {26, -15}, {32, 0}};
         l[2].qrs = {{0, 0}, {5, 25}, {11, -40}, {21, 100}, {32, 0}};
         l[3].qrs = {{0, 0}, {5, 35}, {11, -60}, {21, 70}, {32, 0}};
         l[6].qrs = {{0, 0}, {3, -8}, {9, 150}, {15, -45}, {26, -30}, {32, 0}};
         l[7].qrs = {{0, 0}, {3, -8}, {9, 120}, {15, -40}, {26, -25}, {32, 0}};
         l[2].t.amplitude = -25;
         l[3].t.amplitude = -10;
       },
       "-Полная блокада правой ножки пучка Гиса"},
      // QRS 136 ms: QS in V1, broad notched R without q in I, aVL, V5, V6,
      // and the T discordant.
      {"complete LBBB",
       [](test::SyntheticEcgSpec& s) {
         auto& l = s.normal.leads;
         l[0].qrs = {{0, 0}, {9, 60}, {15, 40}, {24, 75}, {34, 0}};
         l[1].qrs = {{0, 0}, {9, 90}, {15, 65}, {24, 110}, {34, 0}};
         l[2].qrs = {{0, 0}, {12, -160}, {34, 0}};
         l[3].qrs = {{0, 0}, {3, 10}, {12, -190}, {34, 0}};
         l[4].qrs = {{0, 0}, {4, 15}, {14, -140}, {34, 0}};
         l[5].qrs = {{0, 0}, {9, 60}, {15, 40}, {24, 80}, {34, 0}};
         l[6].qrs = {{0, 0}, {9, 100}, {15, 70}, {24, 130}, {34, 0}};
         l[7].qrs = {{0, 0}, {9, 90}, {15, 65}, {24, 120}, {34, 0}};
         for (int k : {0, 5, 6, 7}) l[static_cast<std::size_t>(k)].t.amplitude = -30;
         for (int k : {2, 3, 4}) l[static_cast<std::size_t>(k)].t.amplitude = 40;
       },
       "-Полная блокада левой ножки пучка Гиса"},
      // No P waves, RR between 480 and 1000 ms in no order, small
      // irregular baseline waves.
      {"atrial fibrillation",
       [](test::SyntheticEcgSpec& s) {
         s.rr = {170, 120, 230, 145, 250, 130, 190, 160, 215, 125, 240, 150, 180, 135, 205};
         for (auto& lead : s.normal.leads) lead.p.amplitude = 0;
         s.tremor = 3;
       },
       "-Фибрилляция предсердий"},
      // Sinus arrhythmia: the interval swings by a fifth with breathing (a
      // 4 s period) over 20 s, every beat with its P wave.
      {"sinus arrhythmia",
       [](test::SyntheticEcgSpec& s) {
         s.samples = 5000;
         s.rr.clear();
         for (double t = 0; t < s.samples; t += s.rr.back())
           s.rr.push_back(static_cast<int>(std::lround(200 + 40 * std::sin(2 * std::numbers::pi * t / (4.0 * test::kEcgRate)))));
       },
       "-Синусовая аритмия"},
      // A sinoatrial block: at 75 per minute one sinus beat drops out, P and
      // QRS together, so that one pause is two intervals long (20 s).
      {"sinoatrial block",
       [](test::SyntheticEcgSpec& s) {
         s.samples = 5000;
         test::makePause(s, 10, 200);
       },
       "-Синоатриальная блокада II степени"},
      {"LVH by Sokolow",
       [](test::SyntheticEcgSpec& s) {
         s.normal.leads[2].qrs = {{0, 0}, {5, 25}, {12, -250}, {22, 0}};
         s.normal.leads[6].qrs = {{0, 0}, {4, -10}, {10, 260}, {16, -20}, {22, 0}};
       },
       "-Признаки гипертрофии левого желудочка"},
  };
  for (const auto& c : cases) {
    test::SyntheticEcgSpec spec;
    c.shape(spec);
    auto record = test::recordFrom(test::generateSyntheticEcg(spec), 1);
    test::setPatient(record, 45, 'M');
    const auto lines = conclude(record);
    ASSERT_EQ(wa->AnalysisFailed, 0) << c.finding;
    for (const auto& other : cases) {
      if (other.linePrefix.empty()) continue;
      const bool named = anyStartsWith(lines, other.linePrefix);
      EXPECT_EQ(named, &other == &c) << c.finding << " / " << other.finding;
    }
    // None of them is marked as paced, and none is said to be.
    EXPECT_FALSE(anyStartsWith(lines, "-Ритм электрокардиостимулятора")) << c.finding;
  }
}

// Generated paced records: a stimulus, then the wide paced QRS with its
// discordant T, which by their form alone would read as a bundle branch block
// or an intraventricular conduction delay. Marked as paced (the referral code
// of an artificial pacemaker), the conclusion names the paced rhythm and no
// conduction, pre-excitation, hypertrophy, infarction, ST-T or PR statement.
// The same record unmarked is not said to be paced (whether the measurement
// refuses it or not).
TEST_F(GeneratedRecords, PacedRecordNamesThePacedRhythmAndNothingPacingMimics) {
  if (!analysis::defaultStages().AnalyseRhythm) GTEST_SKIP() << "stage 4 (rhythm analysis) is not built yet";
  struct Case {
    const char* name;
    std::vector<int> native;  // 0-based beats conducted from the atria
    int spike;                // stimulus in II
    bool marked;
  };
  const Case cases[] = {
      {"every beat paced", {}, 200, true},
      {"three native beats", {3, 7, 10}, 200, true},
      {"a larger stimulus", {}, 400, true},
      {"a unipolar stimulus", {3, 7, 10}, 1000, true},
      {"every beat paced, unmarked", {}, 200, false},
  };
  // The answers that do not apply over paced complexes.
  const int notOverPacing[] = {24, 25, 73, 44, 99, 61, 43, 17, 102, 38, 95, 98, 97, 52, 78, 42, 30, 104};
  const KnowledgeBase& kb = test::authoredKnowledgeBase();
  for (const auto& c : cases) {
    test::SyntheticEcgSpec spec;
    spec.kinds.assign(13, test::BeatKind::Paced);
    for (int k : c.native) spec.kinds[static_cast<std::size_t>(k)] = test::BeatKind::Normal;
    spec.spikeAmplitude = c.spike;
    auto record = test::recordFrom(test::generateSyntheticEcg(spec), 1);
    test::setPatient(record, 70, 'M');
    if (c.marked) analysis::setHeaderWord(record.Header, analysis::header::DiagnosCode1, analysis::kPacingDiagnosisCode);
    const auto lines = conclude(record);
    // Unmarked, the measurement may refuse a record without native beats.
    if (c.marked) {
      ASSERT_EQ(wa->AnalysisFailed, 0) << c.name;
    }
    auto starts = [&](const std::string& prefix) { return anyStartsWith(lines, prefix); };
    EXPECT_EQ(starts("-Ритм электрокардиостимулятора"), c.marked) << c.name;
    if (!c.marked) continue;
    EXPECT_GE(wa->ConclusionResult[0], 2) << c.name;
    for (int a : notOverPacing) {
      const std::string& phrase = kb.answers[static_cast<std::size_t>(a - 1)].phrase;
      EXPECT_FALSE(starts("-" + phrase)) << c.name << ": " << phrase;
      for (int k = 1; k <= 10; ++k) EXPECT_NE(wa->ConclusionResult[static_cast<std::size_t>(k)], a) << c.name;
    }
  }
}

}  // namespace
}  // namespace talvesk::conclusion
