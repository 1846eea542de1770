#pragma once
// One lead's five-sample means held for a run of reads of the same lead.

#include <cstdint>

#include "analysis/PointHelpers.h"
#include "analysis/WorkArea.h"

namespace talvesk::analysis {

// MeanAt and NearestDefinedSample of one lead, the row and N taken once.
// The first probe of NearestDefinedSample, 1 <= want < AnalysisSampleCount
// with want <= kMaxSamples - 1, is 1 <= want <= N - 1 with N the bounded
// count; without a lead, or with N below 2, it fails on the row's bound or
// on the row (every read kNoSample) and the walk answers, as there.
class HeldMeans {
 public:
  HeldMeans(const WorkArea& wa, int lead)
      : m_wa(wa), m_lead(lead), m_mean(wa, wa.LeadsMean5, lead), m_last(isLead(lead) ? MeasuredSampleCount(wa) - 1 : 0) {}
  // MeanAt(wa, lead, x).
  int operator()(int x) const { return m_mean(x); }
  // NearestDefinedSample(wa, lead, want).
  int nearest(int want) const {
    if (static_cast<unsigned>(want) - 1u < static_cast<unsigned>(m_last) && m_mean(want) != kNoSample) return want;
    return NearestDefinedSampleWalk(m_wa, m_lead, want);
  }

 private:
  const WorkArea& m_wa;
  int m_lead;
  LeadRow m_mean;
  int m_last;  // N - 1; 0 without a lead
};

}  // namespace talvesk::analysis
