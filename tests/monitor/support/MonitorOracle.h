#pragma once
// Reference results of the monitor's averager and 8-to-12 conversion, worked
// out over a whole input sequence at once (the pipeline works one selection at
// a time). Used only to check the pipeline.

#include <array>
#include <cstdint>
#include <vector>

#include "MonitorSignal.h"

namespace talvesk::test {

using OracleLeads = std::array<int, 12>;  // I, II, III, aVR, aVL, aVF, V1..V6

// The device's selections averaged to `rate`: pairs at 250 (and any rate but
// 200); at 200, five selections give two outputs, (a + b + c/2) / 2.5 and
// (c/2 + d + e) / 2.5, after a first group of two when `firstGroupOfTwo`.
// With a pacemaker each output is the group's sample farthest from the
// channel's last output. Halves round to even.
std::vector<MonitorInput> OracleAverage(const std::vector<MonitorInput>& in, int rate, bool pacemaker,
                                        bool firstGroupOfTwo);

// The twelve leads after each converted selection n (from 0), inputs before
// the first taken as 0: the leads stand two selections back, the chest leads
// are a 1.7-weighted three-point mean less a third of the five-point smoothed
// I + II.
std::vector<OracleLeads> OracleConvert(const std::vector<MonitorInput>& in);

// Leads that the converter's electrode control sets to 0 for input `input`.
std::vector<int> OracleBlankedLeads(int input);

}  // namespace talvesk::test
