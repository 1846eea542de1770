#pragma once
// The QT norm of a record and the end of T of each cardiocycle.
//
// The norm comes from the heart rate, sex and age and sets the windows in which
// the T end is sought; stages 3 and 4 read it again. The T end of a cycle is
// one position per column, agreed over the column's leads on the five-sample
// block means (LeadsMean5), and the cycle's QT is that position minus the
// column's QRS onset (X6).

#include <cstdint>

#include "analysis/WorkArea.h"

namespace talvesk::analysis {

// QT norm in hundredths of a second for a heart rate `css` (beats per minute,
// above 0), the lowest rate `micss` (0 = not known), the patient's age in years
// and sex. Heart rates above 135 take fixed norms; the age caps the norm.
int QtNormHundredths(bool male, int css, int micss, int age);

// The sex letter of the record header as the summary code: 1 for "М" or "м"
// in the DOS code page or "М" in the Windows one, 2 for "Ж" or "ж" in the DOS
// code page or "Ж" in the Windows one, 0 (not known) for anything else.
int HeaderSexCode(const RecordHeaderBlock& h);
// True when the header's sex code is 1.
bool HeaderSexIsMale(const RecordHeaderBlock& h);

// True when the record takes a man's QT norm: the header does not name the
// patient a woman (an unknown sex takes the shorter, man's norm, so a long QT
// is not missed), or the patient is younger than 15.
bool RecordCountsAsMale(const WorkArea& wa);

// Sets QTNorm (seconds, Single) and QTNormSamples from Css, micss, PatientAge
// and the header's sex letter. Returns false, leaving both unchanged, when
// Css is not above 0: there is no rate to derive a norm from.
bool ComputeQTNorm(WorkArea& wa);

// Sets Xt and CycleQT of one cycle whose column QRS onset X6 is set, or marks
// the cycle unusable (Eks 3) when its search window runs past the record's end
// or no lead has a defined block mean. A T hidden in a following premature
// complex moves that complex's onset X6[column, cycle + 1] to the T end.
// CycleQT stays 0 when no lead finds a T end; Xt then holds the defined
// position nearest to 1.2 x the norm after the onset.
// Needs ComputeQTNorm and the block means of LeadsMean5.
void FindCycleTEnd(WorkArea& wa, int column, int cycle);

}  // namespace talvesk::analysis
