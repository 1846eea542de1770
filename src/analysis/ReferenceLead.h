#pragma once
// The column-level steps of stage 3 between and after its passes: the
// reference lead of each column and its typical cycle, the parameters of every
// lead's averaged complex (cycle 0 of C3), the reference intervals Op1, Op13,
// Op15, Op18, Op20, and, after the second pass, the final refusals, the window
// of the averaged complexes and the averaging itself.
//
// A refusal writes its line to t_zakl.txt and sets AnalysisFailed (the
// routine returns false); in verification mode the line is written and the
// work goes on as if the test had passed.

#include <memory>

#include "analysis/WorkArea.h"

namespace talvesk::analysis {

// Per column the reference lead, its form (point 7, 9 or 6) and typical
// cycle, the cycles like it and the span from point 6 to 13. False: refused
// (a column without a lead that qualifies).
bool ChooseReferenceLeads(WorkArea& wa);

// What the averaged parameters of a pass were chosen from and the cycles
// chosen, per lead, for the next pass: a parameter whose cycle lists and
// values are the same there gets the same cycles without its distances being
// summed again. One stage-3 run holds one.
class AveragedParameterMemo {
 public:
  AveragedParameterMemo();
  ~AveragedParameterMemo();
  AveragedParameterMemo(const AveragedParameterMemo&) = delete;
  AveragedParameterMemo& operator=(const AveragedParameterMemo&) = delete;
  struct Lead;
  Lead& of(int lead);

 private:
  std::unique_ptr<Lead[]> m_leads;
};

// C3[lead, 0, 1..30]: per parameter the value of the lead's most typical
// cycle (in verification mode the plain mean, except parameter 6).
void BuildAveragedParameters(WorkArea& wa, AveragedParameterMemo& memo);
void BuildAveragedParameters(WorkArea& wa);

// Op1, Op13, Op15, Op18, Op20 from the cycles whose intervals agree best, and
// the left end of each column's first cycle (Xt[column, 0]).
void SetReferenceIntervals(WorkArea& wa);

// After the second pass: the T-end fall-back of Op18, the refusals of a record
// or a main lead with too few normal complexes, AvgComplexRPos, the averaged
// complexes (ChooseLeadCycles) and, for short recordings without a conduction
// change, the deviating cycles. False: refused.
bool FinishLeadComplexes(WorkArea& wa);

}  // namespace talvesk::analysis
