#pragma once
// Text dumps of the work area for checking a measurement: six tab-separated
// tables, the parameter table and a text plot of one lead's samples. Each
// returns the lines (UTF-8) that the debug windows show or print; nothing here
// changes a measurement result.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/RecordLoading.h"
#include "analysis/Stages.h"
#include "analysis/WorkArea.h"

namespace talvesk::analysis {

using TextLines = std::vector<std::string>;

TextLines DumpRhythmTables(const WorkArea& wa);     // " Таблица фильтрации "
TextLines DumpCycleUiz(const WorkArea& wa);         // " Углы изолинии "
TextLines DumpCycleClasses(const WorkArea& wa);     // " Отказы распознавания "
TextLines DumpReferencePoints(const WorkArea& wa);  // " Результаты распознавания (Pa_) "
TextLines DumpLeadParams(const WorkArea& wa);       // " Таблица зубцов Р "
TextLines DumpPAmplitudes(const WorkArea& wa);      // " Таблица блокированных Р "

// Who the table is about, for its first line.
struct RecordCaption {
  std::int32_t number = 0;
  std::string fullName;
  int birthYear = 0;
  std::string sex;
};

// The parameter table. view 0: all analysed leads, from TC and
// LeadComplexFlags for cycle 0, from C3 and P3 for a cycle of 1 or more;
// view 1: one lead over its cycles. referralNames[k - 1] is the name of
// referral diagnosis code k (1..22).
TextLines FillParamTable(const WorkArea& wa, const RecordCaption& caption, int view, int lead, int cycle,
                         std::span<const std::string> referralNames = {});

// Text plot of positions first..last of one lead: mode 1 the record's
// unprepared samples (the record is reloaded without preparation, and with
// preparation afterwards), 2 the prepared EcgSamples, 3 LeadsMean5. The listed
// values are copied into EcgSamplesRaw[lead, first..last] on the way.
TextLines ListLeadSamples(WorkArea& wa, AnalysisRecord& current, int mode, int lead, int first, int last, int scale,
                          int offset, const AnalysisStages& stages = defaultStages());
// One line of that plot: position, value and a bar of "-" ended by "#"; a
// value of -32000 gives an empty line. A scale of 0 counts as 1.
std::string sampleListingLine(int position, int value, int scale, int offset);

// An integer typed into a field of the listing dialogs; otherwise the message
// " не число " followed by the text.
std::optional<int> parseListingNumber(std::string_view text, std::string* message);
// The listing lines to print from a typed start line: at most 107 lines, never
// beyond SampleBufLen + 200; a start outside 1..AnalysisSampleCount + 200 gives
// the message " диапазон ".
struct ListingPrintRange {
  bool ok = false;
  std::string message;
  int first = 0, last = 0;
};
ListingPrintRange listingPrintRange(const WorkArea& wa, std::string_view startText);

// x with `precision` significant digits and `decimals` decimals, as the dumps
// print their fixed-point fields (e.g. 5.1).
std::string formatFixed(double x, int precision, int decimals);

}  // namespace talvesk::analysis
