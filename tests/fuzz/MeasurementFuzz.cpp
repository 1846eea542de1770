// The automatic measurement over any samples, channel count, record kind and
// lead order, through the program's own stages.
//
// Input: the channel count, the record kind, twelve lead-order bytes, the
// record's seconds, a flag byte (bit 0: the comparison record too, bit 1:
// a pacing referral code), then samples (16-bit, little-endian, lead after
// lead, repeated to fill twelve leads).
// Properties: nothing a stage throws (table indices out of range in this
// build) is logged as a failure: a record is measured, or refused with a
// reason line ending in "2" and "Отказ".

#include "FuzzSupport.h"
#include "analysis/MeasurementDriver.h"
#include "core/CodePage.h"
#include "core/ErrorLog.h"

using namespace talvesk;
using namespace talvesk::analysis;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::unique_ptr<WorkArea> wa = [] {
    auto w = makeWorkArea();
    w->DataPath = fuzz::freshDir("measurement");
    return w;
  }();
  fuzz::Input in(data, size);
  AnalysisRecord record;
  record.LeadList[0] = static_cast<std::int16_t>(in.byte() % 14);
  record.RecordKind = static_cast<std::uint8_t>(in.byte() % 3);
  for (auto& lead : record.LeadOrder) lead = static_cast<std::int16_t>(in.byte() % 14);
  record.RecordSeconds = in.byte() % 11;
  const std::uint8_t flags = in.byte();
  if (flags & 2) setHeaderWord(record.Header, header::DiagnosCode1, kPacingDiagnosisCode);
  record.PacientNum = 7;
  const int samples = std::max(1, record.RecordSeconds) * kSamplesPerSecond;
  const auto all = fuzz::tiledSamples(in.rest(), static_cast<std::size_t>(kLeads) * samples);
  for (int lead = 1; lead <= kLeads; ++lead)
    for (int i = 1; i <= samples; ++i) record.sample(lead, i) = all[static_cast<std::size_t>((lead - 1) * samples + i - 1)];
  AnalysisRecord comparison = record;
  comparison.PacientNum = 3;

  const std::size_t logged = MyExceptionLog().Lines().size();
  AnalyseStudy(*wa, record, flags & 1 ? &comparison : nullptr);
  const auto lines = MyExceptionLog().Lines();
  FUZZ_CHECK(lines.size() == logged, "a stage failed: " + (lines.empty() ? std::string() : cp::cp1251ToUtf8(lines.front())));
  if (wa->AnalysisFailed != 0) {
    const std::string zakl = fuzz::readBytes(wa->DataPath / "t_zakl.txt");
    FUZZ_CHECK(zakl.size() >= 10 && zakl.substr(zakl.size() - 10) == cp::utf8ToCp1251("\r\n2\r\nОтказ\r\n").substr(2),
               "a refusal ends with 2 and Отказ");
  }
  return 0;
}
