#include "analysis/LeadForms.h"

#include <algorithm>

namespace talvesk::analysis {

namespace {

// Both components count as present: both large, or both moderate, together
// clearly visible and neither four times the other.
bool bothComponents(double a1, double a2) {
  if (a1 > 0.4 && a2 > 0.4) return true;
  return a1 > 0.1 && a2 > 0.1 && a1 + a2 > 0.5 && a1 < 4 * a2 && a2 < 4 * a1;
}

bool diagnosisMarksMargin(int code) { return (code >= 4 && code <= 7) || code == 12; }

}  // namespace

void SetLeadPForm(WorkArea& wa, int n) {
  const double a1 = wa.TC(n, 1), a2 = wa.TC(n, 2);
  wa.TC(n, 3) = std::max(wa.TC(n, 1), wa.TC(n, 2));
  std::int16_t code = 1;
  if (a1 > 0.4) code = 2;
  if (a2 > 0.4) code = 3;
  if (bothComponents(a1, a2) || bothComponents(wa.PEnergyAmp1[n], wa.PEnergyAmp2[n])) code = 4;
  wa.LeadComplexFlags(n, 1) = code;
  if (wa.C3(n, 0, 17) > wa.TC(n, 17)) wa.TC(n, 17) = wa.C3(n, 0, 17);
  wa.LeadComplexFlags(n, 10) = wa.TC(n, 17) >= 75.0 ? 1 : 2;
}

int AdjustPositiveTForm(const WorkArea& wa, int n, int code, double p, double q) {
  if (code != 2 || !(p < 1.4)) return code;
  const double divisor = (n == 1 || n == 5 || n == 11 || n == 12) ? 12.0 : 10.0;
  const int d1 = headerWord(wa.RecordHeader, header::DiagnosCode1);
  const int d2 = headerWord(wa.RecordHeader, header::DiagnosCode2);
  const double margin = (!diagnosisMarksMargin(d1) && !diagnosisMarksMargin(d2) && p >= 1.0) ? 0.2 : 0.0;
  code = wa.TC(n, 7) / divisor > p + margin ? 7 : 2;
  if (wa.PatientAge < 17 && n > 9 && p > 0.7) code = 2;
  if (wa.PatientAge < 8 && n == 10 && p >= q) code = 2;
  return code;
}

int LeadTForm(WorkArea& wa, int n) {
  if (wa.C3(n, 0, 13) == 0 && wa.C3(n, 0, 14) > 0.6) wa.TC(n, 13) = 0;
  if (wa.C3(n, 0, 14) == 0 && wa.C3(n, 0, 13) > 0.6) wa.TC(n, 14) = 0;
  const double p = wa.TC(n, 13), q = wa.TC(n, 14), s = wa.TC(n, 11);
  int code;
  if ((p > 0.4 && q > 0.4 && q > 0.25 * p) || (q >= 0.9 && (p >= 0.9 || (wa.TC(n, 12) >= 0.6 && wa.TC(n, 19) > 20))))
    code = 4;
  else if (p > 0.8)
    code = 2;
  else if (((q >= 0.9 && (s < -0.55 || s > 0)) || (q >= 0.8 && (s < -0.6 || s > 0)) || (q >= 0.7 && (s <= -1 || s > 0))) &&
           (wa.FlutterAmplitude[n] == 0 || q > 1.4))
    code = 3;
  else if (q > p && q > 0.3)
    code = 10;
  else
    code = 7;
  return AdjustPositiveTForm(wa, n, code, p, q);
}

}  // namespace talvesk::analysis
