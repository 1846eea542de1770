// Generated records with a known answer measured through the whole program:
// stages 1 to 4 as the measurement driver runs them, and the parameter table
// and summary codes they leave, against the generator's truth.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "AnalysisFixtures.h"
#include "TestSupport.h"
#include "analysis/MeasurementDriver.h"
#include "core/Paths.h"

namespace talvesk::analysis {
namespace {

constexpr double kStep = 1.0 / test::kEcgRate;  // seconds per sample
constexpr int kFibrillationKind = 9;           // rhythm kind "Мерц.аритм."

// Generated records measured by the program's own stages, without the
// conclusion, each in a work area of its own.
class GeneratedWhole : public ::testing::Test {
 protected:
  void SetUp() override { paths::overrideProgramDir(tmp.path()); }
  void TearDown() override { paths::overrideProgramDir({}); }

  std::unique_ptr<WorkArea> measure(const test::SyntheticEcgSpec& spec, int age = 45, bool paced = false) {
    ecg = test::generateSyntheticEcg(spec);
    auto record = test::recordFrom(ecg);
    if (paced) setHeaderWord(record.Header, header::DiagnosCode1, kPacingDiagnosisCode);
    record.PatientAge = static_cast<std::int16_t>(age);
    auto wa = makeWorkArea();
    wa->DataPath = tmp.path();
    AnalyseStudy(*wa, record, nullptr);
    wa->ZaklFile.close();
    wa->DomFile.close();
    return wa;
  }
  std::string zakl() const { return test::readCp1251(tmp / "t_zakl.txt"); }

  // The cycle marks of column 1 as digits, one per cycle.
  static std::string eksOf(const WorkArea& wa) {
    std::string s;
    for (int i = 1; i <= wa.Cikl[1]; ++i) s += std::to_string(wa.Eks(1, i));
    return s;
  }

  test::TempDir tmp;
  test::SyntheticEcg ecg;
};

test::SyntheticEcgSpec tenSeconds(int rr = 200) {
  test::SyntheticEcgSpec spec;
  spec.samples = 2500;
  spec.rr = {rr};
  return spec;
}

TEST_F(GeneratedWhole, PQOfTheRecordWithinTwoSamples) {
  struct Case {
    int shift;  // samples the P waves move from the normal template's 40 before the QRS
    int rr;
  };
  const Case cases[] = {{0, 200}, {-20, 250}, {8, 200}};
  for (const auto& c : cases) {
    auto spec = tenSeconds(c.rr);
    for (auto& lead : spec.normal.leads) {
      lead.p.onset += c.shift;
      lead.p.peak += c.shift;
      lead.p.end += c.shift;
    }
    auto wa = measure(spec);
    ASSERT_EQ(wa->AnalysisFailed, 0) << zakl();
    const double pq = (40 - c.shift) * kStep;
    EXPECT_NEAR(wa->TC(0, 25), pq, 0.008 + 1e-6) << "PQ " << pq;
  }
}

TEST_F(GeneratedWhole, HeartRateFromTheRRInterval) {
  const std::pair<int, int> cases[] = {{200, 75}, {140, 107}, {340, 44}, {150, 100}};  // 15000 / RR
  for (const auto& [rr, rate] : cases) {
    auto wa = measure(tenSeconds(rr));
    ASSERT_EQ(wa->AnalysisFailed, 0) << "RR " << rr << ": " << zakl();
    EXPECT_EQ(wa->Css, rate) << "RR " << rr;
    EXPECT_EQ(wa->TC(0, 31), static_cast<float>(rate)) << "RR " << rr;
    EXPECT_EQ(wa->R_R, rr);
  }
}

// Ventricular premature beats (wide, no P, compensatory pause) in an otherwise
// regular record: one is a single extrasystole, two in a row a pair, three in
// a row an episode of ventricular rhythm at the rate of the run.
TEST_F(GeneratedWhole, VentricularBeatsAreGradedSinglePairOrEpisode) {
  struct Case {
    const char* name;
    int count;         // ventricular beats in a row from beat 8
    int grade;         // SummaryCodes[21]: 2 single, 5 pair, 1 none
    int episode;       // SummaryCodes[8]
    char mark;         // Eks of the ventricular cycles
  };
  const Case cases[] = {
      {"single", 1, 2, 1, '4'},
      {"pair", 2, 5, 1, '4'},
      {"run of three", 3, 1, 6, '6'},
  };
  for (const auto& c : cases) {
    auto spec = tenSeconds();
    spec.samples = 5000;
    spec.rr.assign(30, 200);
    spec.kinds.assign(30, test::BeatKind::Normal);
    for (int k = 0; k < c.count; ++k) {
      spec.kinds[static_cast<std::size_t>(8 + k)] = test::BeatKind::VentricularPremature;
      spec.rr[static_cast<std::size_t>(7 + k)] = 130;
    }
    spec.rr[static_cast<std::size_t>(7 + c.count)] = 200 * (c.count + 1) - 130 * c.count;  // compensatory pause
    auto wa = measure(spec);
    ASSERT_EQ(wa->AnalysisFailed, 0) << c.name << ": " << zakl();
    std::string want;
    for (const auto& b : ecg.beats) want += b.kind == test::BeatKind::VentricularPremature ? c.mark : '0';
    EXPECT_EQ(eksOf(*wa), want) << c.name;
    EXPECT_EQ(wa->SummaryCodes[21], c.grade) << c.name;
    EXPECT_EQ(wa->SummaryCodes[8], c.episode) << c.name;
    EXPECT_EQ(wa->Epiz[6], c.count >= 3 ? 1 : 0) << c.name;
    if (c.count >= 3) {
      EXPECT_EQ(wa->TC(0, 35), 115.0f) << "episode rate 15000 / 130";
    }
    // The premature beats leave the rate of the normal rhythm as it was.
    EXPECT_EQ(wa->Css, 75) << c.name;
  }
}

// Sinus arrhythmia: the RR interval swings by 20 % with breathing (a 4 s
// period), every beat keeps its P wave. That is an irregular rhythm, not
// atrial fibrillation, and no beat is ventricular.
TEST_F(GeneratedWhole, IrregularSinusRhythmIsNotFibrillation) {
  auto spec = tenSeconds();
  spec.samples = 5000;
  spec.rr.clear();
  double t = 0;
  while (t < spec.samples) {
    const int rr = static_cast<int>(std::lround(200 + 40 * std::sin(2 * std::numbers::pi * t / (4.0 * test::kEcgRate))));
    spec.rr.push_back(rr);
    t += rr;
  }
  auto wa = measure(spec);
  ASSERT_EQ(wa->AnalysisFailed, 0) << zakl();
  EXPECT_NE(wa->SummaryCodes[6], kFibrillationKind);
  EXPECT_EQ(wa->Ar[kFibrillationKind], 0);
  EXPECT_NEAR(wa->TC(0, 25), 0.16, 0.008 + 1e-6) << "the P waves are found";
  for (int i = 1; i <= wa->Cikl[1]; ++i) EXPECT_NE(wa->Eks(1, i), 4) << "cycle " << i;
}

// Atrial fibrillation: RR intervals without any order (0.44 to 1.04 s), no P
// wave, and fibrillation waves of varying length and size. An adult's record
// is fibrillation; a child's record never reaches the fibrillation scoring,
// so the same record at 10 years is some other rhythm.
TEST_F(GeneratedWhole, FibrillationIsFoundInAnAdultAndNotInAChild) {
  struct Case {
    double waves;  // peak to peak of the largest fibrillation waves in V1
    std::uint32_t seed;
  };
  const Case cases[] = {{16, 3}, {30, 7}};
  for (const auto& c : cases) {
    auto spec = tenSeconds();
    spec.samples = 5000;
    spec.seed = c.seed;
    spec.fibrillationAmplitude = c.waves;
    spec.tremor = 1;
    std::mt19937 gen(c.seed);
    std::uniform_int_distribution<int> rr(110, 260);
    spec.rr.clear();
    for (int t = 0; t < spec.samples; t += spec.rr.back()) spec.rr.push_back(rr(gen));
    const std::string name = "waves " + std::to_string(c.waves) + " seed " + std::to_string(c.seed);
    auto adult = measure(spec, 45);
    ASSERT_EQ(adult->AnalysisFailed, 0) << name << ": " << zakl();
    EXPECT_EQ(adult->SummaryCodes[6], kFibrillationKind) << name;
    EXPECT_EQ(adult->TC(0, 25), 0.0f) << name << ": no PQ without P waves";
    auto child = measure(spec, 10);
    ASSERT_EQ(child->AnalysisFailed, 0) << name << ": " << zakl();
    EXPECT_NE(child->SummaryCodes[6], kFibrillationKind) << name;
  }
}

// Sinus tachycardia at 130 per minute (QT 288 ms, so each P follows the T
// closely) with two atrial premature beats, whose P waves fall on the T of
// the beat before: a fast sinus rhythm with extra beats, not fibrillation.
TEST_F(GeneratedWhole, SinusTachycardiaWithAtrialPrematureBeatsIsNotFibrillation) {
  auto spec = tenSeconds(115);  // 15000 / 115 = 130 per minute
  for (auto& lead : spec.normal.leads) lead.t = {36, 56, 72, lead.t.amplitude};
  spec.tremor = 1;
  test::makePremature(spec, 6, 0.75, test::BeatKind::SupraventricularPremature);
  test::makePremature(spec, 14, 0.75, test::BeatKind::SupraventricularPremature);
  auto wa = measure(spec, 45);
  ASSERT_EQ(wa->AnalysisFailed, 0) << zakl();
  EXPECT_NE(wa->SummaryCodes[6], kFibrillationKind);
  EXPECT_EQ(wa->Ar[kFibrillationKind], 0);
  EXPECT_EQ(wa->Css, 130);
  EXPECT_NEAR(wa->TC(0, 25), 0.16, 0.012) << "the P waves are found";
}

// The averaged complex of every lead against the generator. The beat is made
// so that each lead's QRS is unambiguous: the limb leads are one triangle
// whose frontal vector (200 units at 15 degrees) projects at least 45 units
// onto every limb lead, the chest leads have a steep R or S return, so the
// QRS end is not cut short where a shallow terminal wave flattens out.
TEST_F(GeneratedWhole, AveragedComplexOfEveryLeadAgainstTheGenerator) {
  auto spec = tenSeconds();
  auto& leads = spec.normal.leads;
  leads[0].qrs = {{0, 0}, {11, 193}, {22, 0}};                 // I
  leads[1].qrs = {{0, 0}, {11, 141}, {22, 0}};                 // II
  leads[5].qrs = {{0, 0}, {11, 150}, {22, 0}};                 // V4
  leads[6].qrs = {{0, 0}, {11, 160}, {22, 0}};                 // V5
  leads[7].qrs = {{0, 0}, {11, 130}, {22, 0}};                 // V6
  auto wa = measure(spec);
  ASSERT_EQ(wa->AnalysisFailed, 0) << zakl();
  const auto& beat = ecg.leadBeats.at(3);
  for (int n = 1; n <= 12; ++n) {
    const auto& truth = beat[static_cast<std::size_t>(n - 1)];
    // Heights from the generated samples themselves: the isoline is 0 and the
    // P and T waves do not reach into the QRS. A height is measured from the
    // QRS onset, so it is known to what the signal changes in one sample there.
    int r = 0, s = 0, step = 0;
    for (int i = truth.qrsOnset; i <= truth.qrsEnd; ++i) {
      r = std::max<int>(r, ecg.sample(n, i));
      s = std::max<int>(s, -ecg.sample(n, i));
    }
    for (int i = truth.qrsOnset; i < truth.qrsOnset + 3; ++i)
      step = std::max(step, std::abs(ecg.sample(n, i + 1) - ecg.sample(n, i)));
    const double within = step / 10.0 + 0.1;  // tenths of a millivolt, as the table keeps them
    EXPECT_NEAR(wa->TC(n, 7), r / 10.0, within) << "R, lead " << n;
    EXPECT_NEAR(wa->TC(n, 10), s / 10.0, within) << "S, lead " << n;
    EXPECT_NEAR(wa->TC(n, 28), (truth.qrsEnd - truth.qrsOnset) * kStep, kStep + 1e-6) << "QRS, lead " << n;
    // A P triangle rises by less than two units a sample from its onset, so
    // the onset shows a few samples late in the leads where P is small; aVL
    // carries no P (I - II / 2 cancels it).
    if (n != 5) {
      EXPECT_NEAR(wa->TC(n, 25), (truth.qrsOnset - truth.pOnset) * kStep, 4 * kStep + 1e-6) << "PQ, lead " << n;
    }
  }
  // QT of the leads with an upright T wave of at least 0.25 mV: the T end
  // within two samples.
  for (int n : {1, 2, 8, 9, 10, 11, 12}) {
    const auto& truth = beat[static_cast<std::size_t>(n - 1)];
    EXPECT_NEAR(wa->TC(n, 29), (truth.tEnd - truth.qrsOnset) * kStep, 2 * kStep + 1e-6) << "QT, lead " << n;
  }
}

// A paced record (referral code 21): wide paced complexes, each after a
// one-sample stimulus whose size and sign differ from lead to lead, with a few
// native beats among them or none. The paced cycles are the record's cycles:
// none of them is put aside as an artefact or taken for an extrasystole, and
// the record's QRS is the paced one.
TEST_F(GeneratedWhole, PacedCyclesAreTheRecordsCyclesAndNotArtefacts) {
  struct Case {
    const char* name;
    std::vector<int> native;  // 0-based beats conducted from the atria
    int spike;                // stimulus in II
  };
  const Case cases[] = {
      {"three native beats", {3, 7, 10}, 200},
      {"native beats in a row", {4, 5, 6}, 200},
      {"every beat paced", {}, 200},
      {"a larger stimulus", {3, 7, 10}, 400},
      {"a unipolar stimulus", {3, 7, 10}, 1000},
  };
  for (const auto& c : cases) {
    auto spec = tenSeconds(200);
    spec.kinds.assign(13, test::BeatKind::Paced);
    for (int k : c.native) spec.kinds[static_cast<std::size_t>(k)] = test::BeatKind::Normal;
    spec.spikeAmplitude = c.spike;
    auto wa = measure(spec, 70, true);
    EXPECT_EQ(wa->AnalysisFailed, 0) << c.name << "\n" << zakl();
    if (wa->AnalysisFailed) continue;
    ASSERT_EQ(wa->PacedMode, 1) << c.name;
    int paced = 0;
    for (int i = 2; i < wa->Cikl[1]; ++i) {
      const auto beat = std::find_if(ecg.beats.begin(), ecg.beats.end(),
                                     [&](const test::BeatTruth& b) { return std::abs(b.qrsOnset - wa->X6(1, i)) <= 10; });
      ASSERT_NE(beat, ecg.beats.end()) << c.name << ", cycle " << i;
      if (beat->kind != test::BeatKind::Paced) continue;
      ++paced;
      EXPECT_NE(wa->Eks(1, i), 3) << c.name << ", cycle " << i << ": " << eksOf(*wa);
    }
    EXPECT_GE(paced, 7) << c.name;
    // The paced QRS lasts 160 ms from its onset; a native one 100 ms.
    EXPECT_GE(wa->TC(0, 28), 0.140) << c.name;
    EXPECT_LE(wa->TC(0, 28), 0.200) << c.name;
    // Without a single P wave there is no PQ to give.
    if (c.native.empty()) {
      EXPECT_EQ(wa->TC(0, 25), 0) << c.name;
    }
  }
}

}  // namespace
}  // namespace talvesk::analysis
