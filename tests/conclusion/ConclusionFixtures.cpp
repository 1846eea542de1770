/*
 * Prepares inputs for the conclusion engine's tests: work areas with known measurements, the
 * knowledge base compiled from its source, and single rule records. A test normally starts with
 * measuredWorkArea, may adjust it with setMeasuredLeads or setNormalEcg, and reads the engine's
 * output through zaklLines.
 */
#include "ConclusionFixtures.h"

#include <gtest/gtest.h>

#include "AnalysisFixtures.h"
#include "conclusion/KbSource.h"
#include "core/CodePage.h"

namespace talvesk::test {

// Positions count from 1, while names is indexed by lead number minus 1, so leads must lie in
// 1..12. For {2, 7}, position 1 becomes II and position 2 becomes V1. Positions beyond the list
// keep their earlier contents.
void setMeasuredLeads(analysis::WorkArea& wa, const std::vector<int>& leads) {
  static const char* const names[] = {"I", "II", "III", "aVR", "aVL", "aVF", "V1", "V2", "V3", "V4", "V5", "V6"};
  wa.ChannelCount = static_cast<std::uint8_t>(leads.size());
  wa.LeadCount = static_cast<std::uint8_t>(leads.size());
  wa.ColumnCount = 1;
  for (std::size_t k = 0; k < leads.size(); ++k) {
    wa.LeadOrder[static_cast<int>(k) + 1] = static_cast<std::int16_t>(leads[k]);
    wa.LeadNames[static_cast<int>(k) + 1] = names[leads[k] - 1];
  }
  // Resets codes that setNormalEcg also sets, such as 13, so a change of leads has to come before
  // setNormalEcg. Codes 10, 15 and 16 are the exceptions that start at 0.
  for (int k = 7; k <= 34; ++k) wa.SummaryCodes[k] = 1;
  wa.SummaryCodes[10] = wa.SummaryCodes[15] = wa.SummaryCodes[16] = 0;
}

std::unique_ptr<analysis::WorkArea> measuredWorkArea(const std::filesystem::path& dataDir) {
  auto wa = analysis::makeWorkArea();
  setMeasuredLeads(*wa, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
  wa->DataPath = dataDir;
  // The file stays open so that the engine can go on writing; close it before calling zaklLines.
  wa->ZaklFile.rewrite(dataDir / "t_zakl.txt");
  analysis::ZaklWriteOne(*wa);
  return wa;
}

std::vector<std::string> zaklLines(const std::filesystem::path& dataDir) {
  return readCp1251Lines(dataDir / "t_zakl.txt");
}

void setNormalEcg(analysis::WorkArea& wa) {
  auto& tc = wa.TC;
  // Row 0 of TC holds values of the whole ECG and rows 1 to 12 those of the leads. The heart rate
  // is kept twice, here and in Css, and the two must agree.
  tc(0, 31) = 70;
  wa.Css = 70;
  tc(0, 15) = 45;
  tc(0, 16) = 60;
  tc(0, 24) = 0.10f;
  tc(0, 25) = 0.16f;
  tc(0, 28) = 0.09f;
  tc(0, 29) = 0.38f;
  wa.SummaryCodes[1] = 1;  // male
  wa.SummaryCodes[2] = 4;  // normal axis
  wa.SummaryCodes[6] = 0;
  wa.SummaryCodes[13] = 0;  // no medication in the header (1 would be cardiac glycosides)
  // R and S heights (mm) of I, II, III, aVR, aVL, aVF, V1..V6.
  const float r[12] = {7, 10, 4, 1, 3, 7, 2, 4, 7, 12, 14, 11};
  const float sw[12] = {1, 1, 2, 8, 2, 1, 9, 12, 7, 4, 2, 1};
  // S in V1 plus R in V5, 9 + 14 = 23 mm, well below the usual 35 mm limit for left ventricular
  // hypertrophy. It is computed from the arrays so that it stays in step with the lead rows.
  tc(0, 39) = sw[6] + r[10];
  for (int lead = 1; lead <= 12; ++lead) {
    const auto i = static_cast<std::size_t>(lead - 1);
    wa.LeadComplexFlags(lead, 1) = lead == 4 ? 3 : 2;  // P upright, negative in aVR
    wa.LeadComplexFlags(lead, 5) = lead == 4 ? 3 : 2;  // T likewise
    wa.LeadComplexFlags(lead, 8) = 9;                  // RS complexes
    tc(lead, 1) = 1.0f;
    tc(lead, 7) = r[i];
    tc(lead, 10) = sw[i];
    // Column 13 takes the height of an upright T and 14 the depth of a negative one, so exactly
    // one is non-zero in each lead, matching the T flag above.
    tc(lead, 13) = lead == 4 ? 0.0f : 2.5f;
    tc(lead, 14) = lead == 4 ? 2.0f : 0.0f;
    tc(lead, 24) = 0.10f;
    tc(lead, 27) = 0.03f;
    tc(lead, 28) = 0.09f;
    tc(lead, 45) = r[i] + sw[i];
  }
}

const conclusion::KnowledgeBase& authoredKnowledgeBase() {
  // Compiled and loaded once, on the first call, then shared by all tests of the process. A
  // compile error is reported as a failure of the test that made that call.
  static const conclusion::KnowledgeBase kb = [] {
    TempDir tmp;
    std::vector<std::string> errors;
    const bool ok = conclusion::compileKnowledgeBase(TALVESK_KB_SOURCE, (tmp / "US").string(), errors);
    EXPECT_TRUE(ok) << (errors.empty() ? std::string() : errors.front());
    return conclusion::LoadKnowledgeBase(tmp / "US");
  }();
  return kb;
}

// Unused places are 0, and leads beyond the list's capacity are dropped.
conclusion::LeadList leadList(std::vector<int> leads) {
  conclusion::LeadList l{};
  for (std::size_t i = 0; i < leads.size() && i < l.size(); ++i) l[i] = static_cast<conclusion::i16>(leads[i]);
  return l;
}

// Only the first four values are taken. leadCount is independent of how many leads are listed, and
// the printed leads equal the tested ones.
conclusion::CodeCondition codeCondition(int number, int code, std::vector<int> values, int leadMode,
                                        std::vector<int> leads, int leadCount) {
  conclusion::CodeCondition c;
  c.number = static_cast<conclusion::i16>(number);
  c.scope = 1;
  c.code = static_cast<conclusion::i16>(code);
  for (std::size_t i = 0; i < values.size() && i < 4; ++i) c.values[i] = static_cast<conclusion::i16>(values[i]);
  c.leadMode = static_cast<conclusion::i16>(leadMode);
  c.leadCount = static_cast<conclusion::i16>(leadCount);
  c.leads = c.printed = leadList(leads);
  return c;
}

conclusion::ParamCondition paramCondition(int number, int param, int op, float threshold, int leadMode,
                                          std::vector<int> leads, int leadCount) {
  conclusion::ParamCondition c;
  c.number = static_cast<conclusion::i16>(number);
  c.scope = 1;
  c.param = static_cast<conclusion::i16>(param);
  c.op = static_cast<conclusion::i16>(op);
  c.threshold = threshold;
  c.leadMode = static_cast<conclusion::i16>(leadMode);
  c.leadCount = static_cast<conclusion::i16>(leadCount);
  c.leads = c.printed = leadList(leads);
  return c;
}

conclusion::AnswerRecord answerRecord(int number, std::string phrase, int grade, int itemKind, int itemNumber, int region) {
  conclusion::AnswerRecord a;
  a.number = static_cast<conclusion::i16>(number);
  a.phrase = std::move(phrase);
  // Cut from a.phrase, because the parameter has already been moved from.
  a.shortName = cp::utf8Left(a.phrase, 10);
  a.grade = static_cast<conclusion::u8>(grade);
  a.itemKinds[0] = static_cast<conclusion::i16>(itemKind);
  a.itemNumbers[0] = static_cast<conclusion::i16>(itemNumber);
  a.itemRegions[0] = static_cast<conclusion::i16>(region);
  return a;
}

}  // namespace talvesk::test
